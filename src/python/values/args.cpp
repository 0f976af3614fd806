/*
 * Turns Python objects into C++ values and reports what does not fit as a Python error, thrown
 * through C++ as py::error_already_set. A conversion raises its bare message first; a caller that
 * knows the place catches it and has rethrow_in_context put the item, key or argument in front, so
 * a message grows from the inside outwards. Integers become a plain int before their range is
 * checked. Fast calls are bound by filling slots with pointers, and the signature is described
 * just for a call that does not fit. The state shared here is the interpreter's pending error, so
 * the interpreter lock must be held throughout.
 */
#include "python/values/args.h"

#include "python/values/call_shape.h"

#include <fmt/format.h>

#include <cstring>

namespace kordune::python {

// tp_name is used as it stands: a class written in Python gives its bare name, while an
// extension's static type usually carries its module too, as in "numpy.ndarray".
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
  // The error has to be set before the throw, because py::error_already_set takes over the pending
  // Python error when it is constructed.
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
  // Python has a single True object and bool cannot be subclassed, so comparing pointers settles
  // the value.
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
  // -1.0 is also an ordinary result, so it means failure just when an error is pending with it.
  if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  return v;
}

std::string Converter<std::string>::from(py::handle value) {
  if (!PyUnicode_Check(value.ptr())) raise_expected("str", value);
  Py_ssize_t size = 0;
  // The str object owns this buffer, hence the copy below. Copying by size keeps embedded null
  // characters; a str with a lone surrogate has no UTF-8 form and fails here with the error Python
  // set.
  const char* data = PyUnicode_AsUTF8AndSize(value.ptr(), &size);
  if (!data) throw py::error_already_set();
  return std::string(data, static_cast<std::size_t>(size));
}

// An exact int: a subclass's or an __index__ object's value as a plain int, whose methods the
// messages below can use.
static py::object index_of(py::handle value) {
  // A bool is not an exact int but does pass the index check below, so True converts to 1 where an
  // integer is wanted.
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
  // Released before the result is looked at, so that a failed comparison does not leak it.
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
  // An int of 256 bits has at most 78 digits. bit_length ignores the sign, so -(10**100) needs
  // is_negative to read "a negative int of 333 bits".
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
  // An int too large for long long gives -1 with overflow set and no Python error, so it passes
  // the next check and is reported as out of range. For an 8-bit target 200 fits long long but
  // exceeds 127: "expected an int from -128 to 127, got 200".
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
  // The failure value equals the largest 64-bit number, which is valid in itself; the pending
  // error tells them apart.
  const bool outside = v == static_cast<unsigned long long>(-1) && PyErr_Occurred();
  if (outside) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
    // Cleared before is_negative and int_text run, since they call into Python and must not start
    // with an error pending.
    PyErr_Clear();
    // Below zero, the top of the whole 64-bit range tells nothing.
    if (is_negative(index) && max == std::numeric_limits<std::uint64_t>::max()) {
      raise_out_of_range(index, "from 0 up");
    }
  }
  // When the conversion failed, v holds the 64-bit maximum, which is not above a max of the same
  // value, so outside must be tested as well. With a max of 255, -1 gives "from 0 to 255, got -1".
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
  // PyTuple_GET_SIZE does not check the type: the caller must already know that this is a tuple,
  // as check_tuple does.
  auto got = static_cast<std::size_t>(PyTuple_GET_SIZE(tuple.ptr()));
  if (got != length) {
    raise_value("expected tuple of length " + std::to_string(length) +
                ", but got tuple of length " + std::to_string(got));
  }
}

std::string item_place(std::size_t index) { return fmt::format("item {}", index); }

std::string key_place(py::handle key) {
  // A message names a key by its start: a key of megabytes makes no message of megabytes.
  constexpr Py_ssize_t kShown = 60;
  py::object shown = py::reinterpret_borrow<py::object>(key);
  bool cut = false;
  // The length counts code points, not bytes. A key of 61 characters is cut to 60, and the dots
  // follow the closing quote of its repr.
  if (PyUnicode_Check(key.ptr()) && PyUnicode_GET_LENGTH(key.ptr()) > kShown) {
    shown = py::reinterpret_steal<py::object>(PyUnicode_Substring(key.ptr(), 0, kShown));
    if (!shown) throw py::error_already_set();
    cut = true;
  } else if (PyLong_Check(key.ptr()) && !PyBool_Check(key.ptr())) {
    // Python's bool is a subclass of int; leaving it out here lets True reach the repr below and
    // read "key True".
    return "key " + int_text(key);
  } else if (!PyUnicode_Check(key.ptr()) && !PyFloat_Check(key.ptr()) && !PyBool_Check(key.ptr()) &&
             !key.is_none()) {
    // Other keys, a tuple say, are named by type alone, so their repr, which may be long or run
    // Python code, is not asked for.
    return fmt::format("a key of type '{}'", type_name_of(key));
  }
  PyObject* repr = PyObject_Repr(shown.ptr());
  if (!repr) throw py::error_already_set();
  return "key " + py::reinterpret_steal<py::str>(repr).cast<std::string>() + (cut ? "..." : "");
}

std::string argument_place(const char* name) { return fmt::format("argument '{}'", name); }

void rethrow_in_context(py::error_already_set& error, std::string_view context) {
  rethrow_in_context(error, context, {});
}

void rethrow_in_context(py::error_already_set& error, std::string_view context,
                        std::string_view note) {
  // Only these two, not their subclasses: an exception of a class of its own keeps its class.
  PyObject* type = error.type().ptr();
  // A bare throw passes on the exception being handled, so this must be called from inside a catch
  // block; elsewhere it would end the process.
  if (type != PyExc_TypeError && type != PyExc_OverflowError) throw;
  // One that came through Python code (a caller's own __float__ or __index__, say) is the
  // caller's: it reaches the caller as raised.
  if (error.trace()) throw;
  std::string text = py::str(error.value()).cast<std::string>();
  const std::string message = note.empty() ? fmt::format("{}: {}", context, text)
                                           : fmt::format("{}: {} ({})", context, text, note);
  // The new error has no traceback either, so an outer caller can add its own place: "expected
  // bool, got 'int'" becomes "item 2: expected bool, got 'int'", then "argument 'flags': item 2:
  // expected bool, got 'int'".
  PyErr_SetString(type, message.c_str());
  throw py::error_already_set();
}

void rethrow_for_argument(py::error_already_set& error, const char* name) {
  rethrow_in_context(error, argument_place(name));
}

namespace {

// The TypeError Python gives for a call that does not fit a fast-call callable's arguments:
// `names` in order, the first `required` of them without a default. A method's messages count
// its instance, as Python counts `self`.
[[noreturn]] void raise_fast_call_mismatch(std::string name, bool method, Py_ssize_t nargs,
                                           PyObject* kwnames, std::span<const char* const> names,
                                           std::size_t required) {
  CallShape shape{.name = std::move(name)};
  if (method) shape.positional.push_back(Parameter{"self", false});
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The flag marks a parameter that has a default: with three names and required 1, the flags
    // are false, true, true.
    shape.positional.push_back(Parameter{names[i], i >= required});
  }
  const auto given = static_cast<std::size_t>(nargs) + (method ? 1 : 0);
  check_call(shape, given, kwnames);
  // Reached if check_call returns without throwing: a function marked noreturn must still leave by
  // an exception.
  raise_type(shape.name + "() was called with arguments it does not take");
}

// Binds the values to `slots`, or returns false when the call does not fit.
bool fill_slots(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                std::span<const char* const> names, std::size_t required,
                std::span<PyObject*> slots) {
  // Null stands for "not given" in the checks below and for the caller afterwards. slots needs
  // room for as many entries as names.
  for (PyObject*& slot : slots) slot = nullptr;
  if (static_cast<std::size_t>(nargs) > names.size()) return false;
  // The pointers are borrowed from args, so a slot is usable while the caller's arguments live.
  // nargs must be the plain count, without the vectorcall offset flag.
  for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<std::size_t>(i)] = args[i];
  const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < nkw; ++k) {
    // A keyword is a str, whose UTF-8 form an ASCII one holds already.
    const char* key = PyUnicode_AsUTF8(PyTuple_GET_ITEM(kwnames, k));
    if (!key) throw py::error_already_set();
    std::size_t i = 0;
    while (i < names.size() && std::strcmp(names[i], key) != 0) ++i;
    // Fails for an unknown keyword and for a parameter given twice: with names x and y, the call
    // f(1, x=2) finds slot 0 already filled.
    if (i == names.size() || slots[i]) return false;
    // Keyword values follow the positional ones in args, in the order of kwnames: with two
    // positional arguments, the first keyword's value is args[2].
    slots[i] = args[nargs + k];
  }
  // Checked last, because a required parameter may come by position or by keyword.
  for (std::size_t i = 0; i < required; ++i) {
    if (!slots[i]) return false;
  }
  return true;
}

}  // namespace

void bind_fast_args(const char* function, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, std::span<const char* const> names, std::size_t required,
                    std::span<PyObject*> slots) {
  if (!fill_slots(args, nargs, kwnames, names, required, slots)) {
    raise_fast_call_mismatch(function, false, nargs, kwnames, names, required);
  }
}

void bind_fast_method_args(const char* class_name, const char* method, PyObject* const* args,
                           Py_ssize_t nargs, PyObject* kwnames,
                           std::span<const char* const> names, std::size_t required,
                           std::span<PyObject*> slots) {
  if (!fill_slots(args, nargs, kwnames, names, required, slots)) {
    // The instance is not in args, so passing true adds it to both the parameters and the count
    // given: two arguments to a method of one parameter count as 3 given against 2.
    raise_fast_call_mismatch(fmt::format("{}.{}", class_name, method), true, nargs, kwnames,
                             names, required);
  }
}

}  // namespace kordune::python
