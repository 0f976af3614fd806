#include "python/values/lenient_numbers.h"

#include "python/values/ordinary_errors.h"
namespace kordune::python {
namespace {

// Whether the type has a float or integer slot; without one the conversion can only fail, and
// testing first spares making and clearing an exception for every str, bytes or list.
bool has_float_slot(PyObject* value) {
  PyNumberMethods* number = Py_TYPE(value)->tp_as_number;
  return number && (number->nb_float || number->nb_index);
}

}  // namespace

std::optional<std::int64_t> lenient_int64(py::handle value) {
  if (!PyLong_Check(value.ptr()) && !PyIndex_Check(value.ptr())) return std::nullopt;
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) {
    clear_ordinary_error();
    return std::nullopt;
  }
  int overflow = 0;
  long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  if (overflow != 0 || (v == -1 && PyErr_Occurred())) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return v;
}

std::optional<double> lenient_double(py::handle value) {
  if (PyFloat_Check(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
  if (!has_float_slot(value.ptr())) return std::nullopt;
  double v = PyFloat_AsDouble(value.ptr());
  if (v == -1.0 && PyErr_Occurred()) {
    clear_ordinary_error();
    return std::nullopt;
  }
  return v;
}

}  // namespace kordune::python
