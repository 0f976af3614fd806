#include "python/values/args.h"

#include <fmt/format.h>

#include <cstring>

namespace kordune::python {

std::string type_name_of(py::handle value) { return Py_TYPE(value.ptr())->tp_name; }

std::string expected_message(std::string_view what, py::handle value) {
  return fmt::format("expected {}, got '{}'", what, type_name_of(value));
}

void raise_expected(std::string_view what, py::handle value) {
  raise_type(expected_message(what, value));
}

void raise_expected(std::string_view what, py::handle value, const char* name) {
  raise_type(fmt::format("argument '{}': {}", name, expected_message(what, value)));
}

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
  raise_expected("bool", value);
}

double Converter<double>::from(py::handle value) {
  if (PyFloat_CheckExact(value.ptr())) return PyFloat_AS_DOUBLE(value.ptr());
  double v = PyFloat_AsDouble(value.ptr());
  if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

std::string Converter<std::string>::from(py::handle value) {
  if (!PyUnicode_Check(value.ptr())) raise_expected("str", value);
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
  if (!data) throw py::error_already_set();
  return std::string(data, static_cast<std::size_t>(size));
}

// An exact int: a subclass's or an __index__ object's value as a plain int, whose methods the
// messages below can use.
static py::object index_of(py::handle value) {
  if (PyLong_CheckExact(value.ptr())) return py::reinterpret_borrow<py::object>(value);
  if (!PyIndex_Check(value.ptr())) {
    raise_type("'" + type_name_of(value) + "' object cannot be interpreted as an integer");
  }
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(index);
}

namespace {

bool is_negative(py::handle index) {
  PyObject* zero = PyLong_FromLong(0);
  if (!zero) throw py::error_already_set();
  const int below = PyObject_RichCompareBool(index.ptr(), zero, Py_LT);
  Py_DECREF(zero);
  if (below < 0) throw py::error_already_set();
  return below == 1;
}

}  // namespace

std::string int_text(py::handle index) {
  // Python refuses to print ints of more than a few thousand digits: past 256 bits the size says
  // enough.
  const auto bits =
      py::reinterpret_borrow<py::object>(index).attr("bit_length")().cast<std::size_t>();
  if (bits > 256) {
    return fmt::format("{} int of {} bits", is_negative(index) ? "a negative" : "an", bits);
  }
  PyObject* text = PyObject_Str(index.ptr());
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text).cast<std::string>();
}

namespace {

[[noreturn]] void raise_out_of_range(const py::object& index, std::string_view range) {
  raise_overflow(fmt::format("expected an int {}, got {}", range, int_text(index)));
}

}  // namespace

std::int64_t int64_from(py::handle value, std::int64_t min, std::int64_t max) {
  py::object index = index_of(value);
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow != 0 || v < min || v > max) {
    raise_out_of_range(index, fmt::format("from {} to {}", min, max));
  }
  return v;
}

std::uint64_t uint64_from(py::handle value, std::uint64_t max) {
  py::object index = index_of(value);
  const unsigned long long v = PyLong_AsUnsignedLongLong(index.ptr());
  const bool outside = v == static_cast<unsigned long long>(-1) && PyErr_Occurred();
  if (outside) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
    PyErr_Clear();
    // Below zero, the top of the whole 64-bit range tells nothing.
    if (is_negative(index) && max == std::numeric_limits<std::uint64_t>::max()) {
      raise_out_of_range(index, "from 0 up");
    }
  }
  if (outside || v > max) raise_out_of_range(index, fmt::format("from 0 to {}", max));
  return v;
}

void raise_not_sequence(std::string_view what, py::handle value) {
  if (PyUnicode_Check(value.ptr())) {
    raise_type(fmt::format("expected {}, got 'str' (a str is not taken as a sequence)", what));
  }
  raise_expected(what, value);
}

void check_tuple_length(py::handle tuple, std::size_t length) {
  auto got = static_cast<std::size_t>(PyTuple_GET_SIZE(tuple.ptr()));
  if (got != length) {
    raise_value("expected tuple of length " + std::to_string(length) +
                ", but got tuple of length " + std::to_string(got));
  }
}

std::string item_place(std::size_t index) { return fmt::format("item {}", index); }

std::string key_place(py::handle key) {
  PyObject* repr = PyObject_Repr(key.ptr());
  if (!repr) throw py::error_already_set();
  return "key " + py::reinterpret_steal<py::str>(repr).cast<std::string>();
}

std::string argument_place(const char* name) { return fmt::format("argument '{}'", name); }

void rethrow_in_context(py::error_already_set& error, std::string_view context) {
  rethrow_in_context(error, context, {});
}

void rethrow_in_context(py::error_already_set& error, std::string_view context,
                        std::string_view note) {
  // Only these two, not their subclasses: an exception of a class of its own keeps its class.
  PyObject* type = error.type().ptr();
  if (type != PyExc_TypeError && type != PyExc_OverflowError) throw;
  std::string text = py::str(error.value()).cast<std::string>();
  const std::string message = note.empty() ? fmt::format("{}: {}", context, text)
                                           : fmt::format("{}: {} ({})", context, text, note);
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

void rethrow_for_argument(py::error_already_set& error, const char* name) {
  rethrow_in_context(error, argument_place(name));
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
