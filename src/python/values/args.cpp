#include "python/values/args.h"

#include <cstring>

namespace kordune::python {

std::string type_name_of(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

void raise_type(std::string message) {
  PyErr_SetString(PyExc_TypeError, message.c_str());
  throw py::error_already_set();
}

void raise_current_error() {
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  throw py::error_already_set();
}

void raise_value(std::string message) {
  PyErr_SetString(PyExc_ValueError, message.c_str());
  throw py::error_already_set();
}

void raise_overflow() { raise_overflow("out of range integral type conversion attempted"); }

void raise_overflow(std::string message) {
  PyErr_SetString(PyExc_OverflowError, message.c_str());
  throw py::error_already_set();
}

bool Converter<bool>::from(py::handle value) {
  if (PyBool_Check(value.ptr())) return value.ptr() == Py_True;
  PyTypeObject* type = Py_TYPE(value.ptr());
  // NumPy booleans, recognised by type name so that NumPy need not be imported.
  if (std::strcmp(type->tp_name, "numpy.bool_") == 0 || std::strcmp(type->tp_name, "numpy.bool") == 0) {
    int truth = PyObject_IsTrue(value.ptr());
    if (truth < 0) throw py::error_already_set();
    return truth != 0;
  }
  raise_type("'" + type_name_of(value) + "' object cannot be converted to 'PyBool'");
}

double Converter<double>::from(py::handle value) {
  if (PyFloat_CheckExact(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
  double v = PyFloat_AsDouble(value.ptr());
  if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

std::string Converter<std::string>::from(py::handle value) {
  if (!PyUnicode_Check(value.ptr())) {
    raise_type("'" + type_name_of(value) + "' object cannot be converted to 'PyString'");
  }
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
  if (!data) throw py::error_already_set();
  return std::string(data, static_cast<std::size_t>(size));
}

static py::object index_of(py::handle value) {
  if (PyLong_Check(value.ptr())) return py::reinterpret_borrow<py::object>(value);
  if (!PyIndex_Check(value.ptr())) {
    raise_type("'" + type_name_of(value) + "' object cannot be interpreted as an integer");
  }
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(index);
}

std::int64_t int64_from(py::handle value) {
  py::object index = index_of(value);
  long long v = PyLong_AsLongLong(index.ptr());
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

std::uint64_t uint64_from(py::handle value) {
  py::object index = index_of(value);
  unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

void check_sequence(py::handle value) {
  if (PyUnicode_Check(value.ptr())) raise_type("expected a sequence other than a str, got 'str'");
  if (!PySequence_Check(value.ptr())) {
    raise_type("'" + type_name_of(value) + "' object cannot be converted to 'Sequence'");
  }
}

void check_tuple(py::handle value, std::size_t length) {
  if (!PyTuple_Check(value.ptr())) {
    raise_type("'" + type_name_of(value) + "' object cannot be converted to 'PyTuple'");
  }
  auto got = static_cast<std::size_t>(PyTuple_GET_SIZE(value.ptr()));
  if (got != length) {
    raise_value("expected tuple of length " + std::to_string(length) +
                ", but got tuple of length " + std::to_string(got));
  }
}

void rethrow_for_argument(py::error_already_set& error, const char* name) {
  if (!error.matches(PyExc_TypeError)) throw;
  std::string text = py::str(error.value()).cast<std::string>();
  raise_type(std::string("argument '") + name + "': " + text);
}

void bind_fast_args(const char* function, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, std::span<const char* const> names, std::size_t required,
                    std::span<PyObject*> slots) {
  for (PyObject*& slot : slots) slot = nullptr;
  if (static_cast<std::size_t>(nargs) > names.size()) {
    raise_type(std::string(function) + "() takes at most " + std::to_string(names.size()) +
               " arguments (" + std::to_string(nargs) + " given)");
  }
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<std::size_t>(i)] = args[i];
  Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    const char* key = PyUnicode_AsUTF8(PyTuple_GET_ITEM(kwnames, k));
    if (!key) throw py::error_already_set();
    std::size_t i = 0;
    while (i < names.size() && std::strcmp(names[i], key) != 0) ++i;
    if (i == names.size()) {
      raise_type(std::string("'") + key + "' is an invalid keyword argument for " + function +
                 "()");
    }
    if (slots[i]) {
      raise_type(std::string("argument for ") + function + "() given by name ('" + key +
                 "') and position (" + std::to_string(i + 1) + ")");
    }
    slots[i] = args[nargs + k];
  }
  for (std::size_t i = 0; i < required; ++i) {
    if (!slots[i]) {
      raise_type(std::string(function) + "() missing required argument '" + names[i] +
                 "' (pos " + std::to_string(i + 1) + ")");
    }
  }
}

}  // namespace kordune::python
