// Argument conversion shared by every binding. Arguments are converted in signature order; a
// value of the wrong type raises TypeError "argument '<name>': <message>"; ValueError (a tuple
// of the wrong length) and OverflowError (an integer out of range) pass through unchanged.
//
//   double x = arg<double>(value, "x");
//   auto box = arg<std::array<double, 4>>(value, "bbox");
//   auto pages = arg<std::optional<std::vector<std::int64_t>>>(value, "page_numbers");
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <cxxabi.h>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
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

// "'list'" for a list: the type name as the conversion messages show it.
std::string type_name_of(py::handle value);

[[noreturn]] void raise_type(std::string message);
// Raises the pending Python error of a failed C API call, or SystemError "attempted to fetch
// exception but none was set" when the call set none.
[[noreturn]] void raise_current_error();
[[noreturn]] void raise_value(std::string message);

template <class T>
struct Converter;

template <>
struct Converter<bool> {
  static bool from(py::handle value);  // a bool or a NumPy boolean only
};
template <>
struct Converter<double> {
  static double from(py::handle value);  // anything with __float__ or __index__
};
template <>
struct Converter<std::string> {
  static std::string from(py::handle value);  // str only, as UTF-8
};
template <>
struct Converter<py::object> {
  static py::object from(py::handle value) { return py::reinterpret_borrow<py::object>(value); }
};

// Integers: int or __index__; a value outside T's range raises OverflowError.
std::int64_t int64_from(py::handle value);
std::uint64_t uint64_from(py::handle value);
[[noreturn]] void raise_overflow();
[[noreturn]] void raise_overflow(std::string message);

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Converter<T> {
  static T from(py::handle value) {
    if constexpr (std::is_signed_v<T>) {
      std::int64_t v = int64_from(value);
      if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) raise_overflow();
      return static_cast<T>(v);
    } else {
      std::uint64_t v = uint64_from(value);
      if (v > std::numeric_limits<T>::max()) raise_overflow();
      return static_cast<T>(v);
    }
  }
};

template <class T>
struct Converter<std::optional<T>> {
  static std::optional<T> from(py::handle value) {
    if (value.is_none()) return std::nullopt;
    return Converter<T>::from(value);
  }
};

// Any sequence but str.
void check_sequence(py::handle value);

template <class T>
struct Converter<std::vector<T>> {
  static std::vector<T> from(py::handle value) {
    check_sequence(value);
    std::vector<T> out;
    out.reserve(reserve_hint(value.ptr(), sequence_length(value)));
    // Each item is held while it is converted: a range makes its items as they are asked for.
    for_each_item(value, [&](py::handle item) { out.push_back(Converter<T>::from(item)); });
    return out;
  }
};

// A tuple of exactly N elements (boxes, matrices, points).
void check_tuple(py::handle value, std::size_t length);

template <class T, std::size_t N>
struct Converter<std::array<T, N>> {
  static std::array<T, N> from(py::handle value) {
    check_tuple(value, N);
    std::array<T, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
      out[i] = Converter<T>::from(PyTuple_GET_ITEM(value.ptr(), static_cast<Py_ssize_t>(i)));
    }
    return out;
  }
};

// Re-raises a TypeError from converting argument `name` as "argument '<name>': <message>";
// other errors pass through unchanged.
[[noreturn]] void rethrow_for_argument(py::error_already_set& error, const char* name);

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
    return body().release().ptr();
  } catch (abi::__forced_unwind&) {
    // The finalizing interpreter ends a daemon thread that asks for the lock back (while Python
    // code the call runs, a file object's write say, lets others run) by unwinding it. Unwound
    // through this noexcept frame, that would abort the process: the thread stays here instead,
    // as the interpreter leaves a daemon thread it has stopped.
    stay_until_the_process_ends();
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
// Raises TypeError with CPython's texts for missing, duplicate or unknown arguments.
void bind_fast_args(const char* function, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, std::span<const char* const> names, std::size_t required,
                    std::span<PyObject*> slots);

}  // namespace kordune::python
