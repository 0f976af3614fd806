/*
 * Fetches sequence items and dict pairs as owned objects, raising the pending Python error on
 * failure. item_or_null returns null with the error still set, and its callers judge it:
 * sequence_item raises it, while sequence_item_or_end takes IndexError as the end.
 */
#include "python/values/sequence_items.h"

#include "python/values/args.h"
#include "python/values/python_call.h"

namespace kordune::python {

Py_ssize_t sequence_length(py::handle sequence) {
  const Py_ssize_t length = PySequence_Size(sequence.ptr());
  if (length < 0) raise_current_error();
  return length;
}

namespace {

// A caller's sequence may be Python code.
PyObject* item_or_null(py::handle sequence, Py_ssize_t index) {
  return unwinding_stops_here([&] { return PySequence_GetItem(sequence.ptr(), index); });
}

}  // namespace

py::object sequence_item(py::handle sequence, Py_ssize_t index) {
  PyObject* item = item_or_null(sequence, index);
  if (!item) raise_current_error();
  return py::reinterpret_steal<py::object>(item);
}

py::object sequence_item_or_end(py::handle sequence, Py_ssize_t index) {
  PyObject* item = item_or_null(sequence, index);
  if (item) return py::reinterpret_steal<py::object>(item);
  if (!PyErr_ExceptionMatches(PyExc_IndexError)) raise_current_error();
  // Without this, the null object would be returned with an error still pending, which later C API
  // calls could mistake for their own.
  PyErr_Clear();
  return py::object();
}

py::list dict_items(py::handle dict) {
  PyObject* items = PyDict_Items(dict.ptr());
  if (!items) raise_current_error();
  return py::reinterpret_steal<py::list>(items);
}

}  // namespace kordune::python
