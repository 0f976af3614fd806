/*
 * Separates a missing attribute from a lookup that failed otherwise, on top of
 * python_attr_or_null.
 */
#include "python/values/optional_attr.h"

#include "python/values/python_call.h"

namespace kordune::python {

py::object optional_attr(py::handle obj, const char* name) {
  PyObject* value = python_attr_or_null(obj, name);
  if (value) return py::reinterpret_steal<py::object>(value);
  if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
  // Left pending, the error would surface in a later, unrelated call.
  PyErr_Clear();
  return py::object();
}

}  // namespace kordune::python
