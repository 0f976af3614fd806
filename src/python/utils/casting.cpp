// The casting functions: safe_int, safe_float, safe_matrix, safe_rgb, safe_cmyk, safe_rect and
// safe_rect_list. Each converts its arguments leniently into PDF objects and applies the
// engine's cast; any unusable value gives None. They are hot, so they are fast-call entries.
#include <array>
#include <optional>
#include <span>

#include "core/model/cast.h"
#include "python/registration.h"
#include "python/utils/cast_input.h"
#include "python/values/args.h"

namespace kordune::python {
namespace {

// Turns an engine cast's result into a Python tuple of N floats. A cast that refused its values is
// an empty optional and becomes None, so callers pass the result straight in without testing it.
template <std::size_t N>
py::object float_tuple(const std::optional<std::array<double, N>>& values) {
  if (!values) return py::none();
  py::tuple out(N);
  for (std::size_t i = 0; i < N; ++i) out[i] = py::float_((*values)[i]);
  return out;
}

// Binds the arguments, converts each in order and stops at the first that gives nothing.
template <std::size_t N>
std::optional<std::array<PDFObject, N>> objects_from(const char* function,
                                                     const std::array<const char*, N>& names,
                                                     PyObject* const* args, Py_ssize_t nargs,
                                                     PyObject* kwnames) {
  // The slots are plain pointers that nothing here releases; each is read once below, in the order
  // of the names.
  std::array<PyObject*, N> slots{};
  bind_fast_args(function, args, nargs, kwnames, names, N, slots);
  std::array<PDFObject, N> objects;
  for (std::size_t i = 0; i < N; ++i) {
    // Conversion can run Python code such as __index__ or __float__, so it goes strictly left to
    // right. In safe_rgb(1, object(), x) the second value gives nothing, and x is never touched.
    std::optional<PDFObject> object = obj_to_pdf(slots[i]);
    // Nothing is not the same as None: a Python None converts to a null object, passes this test
    // and is left for the engine's cast to judge.
    if (!object) return std::nullopt;
    objects[i] = std::move(*object);
  }
  return objects;
}

constexpr std::array<const char*, 1> kObj{"obj"};

PyObject* py_safe_int(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  // The binding, the conversion and the cast all run inside guarded, because they may throw and
  // this entry is called through a C function pointer.
  return guarded([&]() -> py::object {
    auto objects = objects_from("safe_int", kObj, args, nargs, kwnames);
    if (!objects) return py::none();
    // An int outside 64 bits does not arrive as an integer: 2**63 overflows the first conversion
    // and reaches the cast as the real 9223372036854775808.0.
    std::optional<std::int64_t> value = safe_int((*objects)[0]);
    if (!value) return py::none();
    return py::int_(*value);
  });
}

PyObject* py_safe_float(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto objects = objects_from("safe_float", kObj, args, nargs, kwnames);
    if (!objects) return py::none();
    std::optional<double> value = safe_float((*objects)[0]);
    if (!value) return py::none();
    return py::float_(*value);
  });
}

PyObject* py_safe_matrix(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    // The order here is the positional order and also the order in which the cast below receives
    // the values.
    constexpr std::array<const char*, 6> names{"a", "b", "c", "d", "e", "f"};
    auto o = objects_from("safe_matrix", names, args, nargs, kwnames);
    if (!o) return py::none();
    return float_tuple(safe_matrix((*o)[0], (*o)[1], (*o)[2], (*o)[3], (*o)[4], (*o)[5]));
  });
}

PyObject* py_safe_rgb(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    constexpr std::array<const char*, 3> names{"r", "g", "b"};
    auto o = objects_from("safe_rgb", names, args, nargs, kwnames);
    if (!o) return py::none();
    return float_tuple(safe_rgb((*o)[0], (*o)[1], (*o)[2]));
  });
}

PyObject* py_safe_cmyk(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    constexpr std::array<const char*, 4> names{"c", "m", "y", "k"};
    auto o = objects_from("safe_cmyk", names, args, nargs, kwnames);
    if (!o) return py::none();
    return float_tuple(safe_cmyk((*o)[0], (*o)[1], (*o)[2], (*o)[3]));
  });
}

PyObject* py_safe_rect(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    constexpr std::array<const char*, 4> names{"a", "b", "c", "d"};
    auto o = objects_from("safe_rect", names, args, nargs, kwnames);
    if (!o) return py::none();
    return float_tuple(safe_rect((*o)[0], (*o)[1], (*o)[2], (*o)[3]));
  });
}

PyObject* py_safe_rect_list(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
  return guarded([&]() -> py::object {
    // The whole rectangle is one argument: [0, 0, 10, 20] arrives as a single array object of four
    // integers. One item that cannot be converted makes the entire list give None before the cast
    // sees it, and a str arrives as a string object, not as an array of characters.
    auto objects = objects_from("safe_rect_list", kObj, args, nargs, kwnames);
    if (!objects) return py::none();
    return float_tuple(safe_rect_list((*objects)[0]));
  });
}

}  // namespace

// Each text is in the form from which CPython reads a builtin's signature. Its parameter names
// repeat those the entry binds, and nothing ties the two together, so rename both.
void register_casting(ModuleBuilder& builder) {
  builder.def_fastcall("safe_int", py_safe_int, "safe_int(obj)\n--\n\n");
  builder.def_fastcall("safe_float", py_safe_float, "safe_float(obj)\n--\n\n");
  builder.def_fastcall("safe_matrix", py_safe_matrix, "safe_matrix(a, b, c, d, e, f)\n--\n\n");
  builder.def_fastcall("safe_rgb", py_safe_rgb, "safe_rgb(r, g, b)\n--\n\n");
  builder.def_fastcall("safe_cmyk", py_safe_cmyk, "safe_cmyk(c, m, y, k)\n--\n\n");
  builder.def_fastcall("safe_rect", py_safe_rect, "safe_rect(a, b, c, d)\n--\n\n");
  builder.def_fastcall("safe_rect_list", py_safe_rect_list, "safe_rect_list(obj)\n--\n\n");
}

}  // namespace kordune::python
