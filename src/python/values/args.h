// Argument conversion shared by every binding. Arguments are converted in signature order; a
// value of the wrong type raises TypeError "argument '<name>': <message>", and an integer out of
// range OverflowError "argument '<name>': <message>", each message saying what the argument
// takes in Python's words ("expected bool, got 'int'"); a value inside the argument is named by
// its place ("argument 'pts': item 2: expected a tuple of 2 numbers, got 'list'"). ValueError
// (a tuple of the wrong length) passes through unchanged.
//
//   double x = arg<double>(value, "x");
//   auto box = arg<std::array<double, 4>>(value, "bbox");
//   auto pages = arg<std::optional<std::vector<std::int64_t>>>(value, "page_numbers");
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "python/values/sequence_abc.h"
#include "python/values/sequence_items.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {

namespace py = pybind11;

// A conversion failure of the value itself, before the argument's name is known.
struct ConversionError {
  PyObject* type;  // PyExc_TypeError, PyExc_ValueError or PyExc_OverflowError
  std::string message;
};

// "list" for a list: the type name as the conversion messages show it.
std::string type_name_of(py::handle value);

// "expected <what>, got '<type of value>'": the message of a value of the wrong type.
std::string expected_message(std::string_view what, py::handle value);
[[noreturn]] void raise_expected(std::string_view what, py::handle value);
// The same for argument `name`: "argument '<name>': expected <what>, got '<type>'".
[[noreturn]] void raise_expected(std::string_view what, py::handle value, const char* name);

[[noreturn]] void raise_type(std::string message);
// Raises the pending Python error of a failed C API call, or SystemError "attempted to fetch
// exception but none was set" when the call set none.
[[noreturn]] void raise_current_error();
[[noreturn]] void raise_value(std::string message);

template <class T>
struct Converter;

// Re-raises a TypeError or an OverflowError as "<context>: <message>", of the same type; other
// errors pass through unchanged.
[[noreturn]] void rethrow_in_context(py::error_already_set& error, std::string_view context);
// The same, with `note` added in brackets: "<context>: <message> (<note>)".
[[noreturn]] void rethrow_in_context(py::error_already_set& error, std::string_view context,
                                     std::string_view note);

// body(), its TypeError or OverflowError placed by the text context() makes, which is made only
// when it fails ("item 3", "key 'snap_tolerance'").
template <class Context, class Body>
decltype(auto) within(const Context& context, Body&& body) {
  try {
    return body();
  } catch (py::error_already_set& error) {
    rethrow_in_context(error, context());
  }
}

// A text made only when asked for, by a callable that outlives this view of it (pass it as a
// temporary argument): the place a message names, which costs nothing while nothing fails.
class LazyText {
 public:
  template <class Make>
    requires(!std::is_same_v<Make, LazyText> && std::is_invocable_r_v<std::string, const Make&>)
  LazyText(const Make& make)  // NOLINT(google-explicit-constructor): made at the call
      : make_(&make), call_([](const void* f) { return (*static_cast<const Make*>(f))(); }) {}

  std::string operator()() const { return call_(make_); }

 private:
  const void* make_;
  std::string (*call_)(const void*);
};

// "item 3": the place of a sequence's item in a message.
std::string item_place(std::size_t index);
// "key 'snap_tolerance'": the place of a dict's value in a message (the key's repr).
std::string key_place(py::handle key);

// Each converter says what it takes, in the words its messages use: what() ("bool", "a number",
// "a tuple of 2 numbers") and plural() ("bools", "numbers", "tuples of 2 numbers").
template <>
struct Converter<bool> {
  static bool from(py::handle value);  // a bool or a NumPy boolean only
  static std::string what() { return "bool"; }
  static std::string plural() { return "bools"; }
};
template <>
struct Converter<double> {
  static double from(py::handle value);  // anything with __float__ or __index__
  static std::string what() { return "a number"; }
  static std::string plural() { return "numbers"; }
};
template <>
struct Converter<std::string> {
  static std::string from(py::handle value);  // str only, as UTF-8
  static std::string what() { return "str"; }
  static std::string plural() { return "strs"; }
};
template <>
struct Converter<py::object> {
  static py::object from(py::handle value) { return py::reinterpret_borrow<py::object>(value); }
  static std::string what() { return "any value"; }
  static std::string plural() { return "values"; }
};

// Integers: int or __index__. A value outside [min, max] raises OverflowError "expected an int
// from <min> to <max>, got <value>" ("from 0 up" for the whole unsigned 64-bit range).
std::int64_t int64_from(py::handle value, std::int64_t min, std::int64_t max);
std::uint64_t uint64_from(py::handle value, std::uint64_t max);
[[noreturn]] void raise_overflow(std::string message);

// The decimal text of an int for a message; "an int of N bits" ("a negative int of N bits") for
// one too long to print.
std::string int_text(py::handle index);

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Converter<T> {
  static T from(py::handle value) {
    if constexpr (std::is_signed_v<T>) {
      return static_cast<T>(
          int64_from(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else {
      return static_cast<T>(uint64_from(value, std::numeric_limits<T>::max()));
    }
  }
  static std::string what() { return "an int"; }
  static std::string plural() { return "ints"; }
};

template <class T>
struct Converter<std::optional<T>> {
  static std::optional<T> from(py::handle value) {
    if (value.is_none()) return std::nullopt;
    return Converter<T>::from(value);
  }
  static std::string what() { return Converter<T>::what() + " or None"; }
  static std::string plural() { return Converter<T>::plural() + " or None"; }
};

// "expected <what>, got '<type>'", with a word on why for a str.
[[noreturn]] void raise_not_sequence(std::string_view what, py::handle value);

// Any sequence but str; `what` ("a sequence of numbers") is asked for only when it is neither.
template <class What>
void check_sequence(py::handle value, const What& what) {
  if (PyUnicode_Check(value.ptr()) || !PySequence_Check(value.ptr())) {
    raise_not_sequence(what(), value);
  }
}

template <class T>
struct Converter<std::vector<T>> {
  static std::vector<T> from(py::handle value) {
    check_sequence(value, &what);
    std::vector<T> out;
    out.reserve(reserve_hint(value.ptr(), sequence_length(value)));
    // Each item is held while it is converted: a range makes its items as they are asked for.
    std::size_t index = 0;
    for_each_item(value, [&](py::handle item) {
      out.push_back(
          within([&] { return item_place(index); }, [&] { return Converter<T>::from(item); }));
      ++index;
    });
    return out;
  }
  static std::string what() { return "a sequence of " + Converter<T>::plural(); }
  static std::string plural() { return "sequences of " + Converter<T>::plural(); }
};

// ValueError "expected tuple of length <length>, but got tuple of length <n>" unless the tuple
// has `length` items.
void check_tuple_length(py::handle tuple, std::size_t length);

// A tuple of exactly `length` items (boxes, matrices, points); `what` ("a tuple of 4 numbers")
// is asked for only when the value is no tuple.
template <class What>
void check_tuple(py::handle value, std::size_t length, const What& what) {
  if (!PyTuple_Check(value.ptr())) raise_expected(what(), value);
  check_tuple_length(value, length);
}

template <class T, std::size_t N>
struct Converter<std::array<T, N>> {
  static std::array<T, N> from(py::handle value) {
    check_tuple(value, N, &what);
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      out[i] = within([&] { return item_place(i); }, [&] {
        return Converter<T>::from(PyTuple_GET_ITEM(value.ptr(), static_cast<Py_ssize_t>(i)));
      });
    }
    return out;
  }
  static std::string what() {
    return "a tuple of " + std::to_string(N) + " " + Converter<T>::plural();
  }
  static std::string plural() {
    return "tuples of " + std::to_string(N) + " " + Converter<T>::plural();
  }
};

// Re-raises a TypeError or OverflowError from converting argument `name` as
// "argument '<name>': <message>"; other errors pass through unchanged.
[[noreturn]] void rethrow_for_argument(py::error_already_set& error, const char* name);
// "argument 'caching'": the place of an argument in a message.
std::string argument_place(const char* name);

template <class T>
T arg(py::handle value, const char* name) {
  try {
    return Converter<T>::from(value);
  } catch (py::error_already_set& error) {
    rethrow_for_argument(error, name);
  }
}

// Runs the body of a fast-call function: its result, or nullptr with the Python error set.
template <class F>
PyObject* guarded(F&& body) noexcept {
  try {
    // The finalizing interpreter ends a daemon thread that asks for the lock back (while Python
    // code the call runs, a file object's write say, lets others run) by unwinding it. Unwound
    // through this noexcept frame, that would abort the process: the thread stays here instead,
    // as the interpreter leaves a daemon thread it has stopped.
    UnwindingStopsHere stop;
    PyObject* result = body().release().ptr();
    stop.passed();
    return result;
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (py::builtin_exception& error) {
    error.set_error();
  } catch (std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
  return nullptr;
}

// Binds fast-call arguments to parameter slots. `names` lists the parameters in signature
// order, the first `required` of which must be given. Slots of omitted parameters stay null.
// A call that does not fit raises TypeError in Python's words for a function of that signature
// ("extract_text() got an unexpected keyword argument 'pages'").
void bind_fast_args(const char* function, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, std::span<const char* const> names, std::size_t required,
                    std::span<PyObject*> slots);
// The same for a method of `class_name` whose instance comes apart from `args`: its messages
// name "<class_name>.<method>" and count the instance, as Python counts `self`.
void bind_fast_method_args(const char* class_name, const char* method, PyObject* const* args,
                           Py_ssize_t nargs, PyObject* kwnames,
                           std::span<const char* const> names, std::size_t required,
                           std::span<PyObject*> slots);

}  // namespace kordune::python
