/*
 * Turns the outcomes of CPython calls (a result, an absence, a raised error) into C++ values or
 * exceptions, the lenient forms reducing ordinary errors to an empty result.
 */
#include "python/table/sequence_reader.h"

#include "python/values/args.h"
#include "python/values/ordinary_errors.h"
#include "python/values/sequence_abc.h"

namespace kordune::python {

bool is_sequence(py::handle value) {
  if (PyList_Check(value.ptr()) || PyTuple_Check(value.ptr())) return true;
  const int found = is_abc_sequence(value.ptr());
  // A negative answer means a Python error is set, so it must not be read as "no".
  if (found < 0) throw py::error_already_set();
  return found == 1;
}

std::optional<Py_ssize_t> lenient_length(py::handle sequence) {
  const Py_ssize_t length = PyObject_Length(sequence.ptr());
  if (length < 0) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return length;
}

py::object dict_lookup(py::handle dict, const char* key) {
  py::str name(key);
  PyObject* value = PyDict_GetItemWithError(dict.ptr(), name.ptr());  // borrowed
  if (!value) {
    // Null stands for a missing key and for a failed lookup; only the error indicator tells them
    // apart.
    if (PyErr_Occurred()) throw py::error_already_set();
    return py::object();
  }
  return py::reinterpret_borrow<py::object>(value);
}

py::object lenient_dict_lookup(py::handle dict, const char* key) {
  try {
    return dict_lookup(dict, key);
  } catch (py::error_already_set& error) {
    rethrow_unless_ordinary(error);
    return py::object();
  }
}

}  // namespace kordune::python
