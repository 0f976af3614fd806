// Uses: values/.
// The geometry and text helper functions, then the class Plane (with its iterator, which the
// module hands out but does not name).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/codec/aes.h"
#include "core/layout/bidi.h"
#include "core/utils/geometry.h"
#include "core/utils/text.h"
#include "python/registration.h"
#include "python/utils/plane.h"
#include "python/values/args.h"

namespace kordune::python {
namespace {

using Args = PyObject* const*;

// N must equal the number of names written at the call: a longer list does not compile, while a
// shorter one compiles and leaves a null name. The returned pointers carry no references of their
// own, so they are for use within the call.
template <std::size_t N>
std::array<PyObject*, N> bind(const char* function, const std::array<const char*, N>& names,
                              Args args, Py_ssize_t nargs, PyObject* kwnames) {
  std::array<PyObject*, N> slots{};
  bind_fast_args(function, args, nargs, kwnames, names, N, slots);
  return slots;
}

// Reads the value as exactly six doubles before a Matrix is built, in the order a to f that
// matrix_tuple also uses on the way out.
Matrix matrix_arg(PyObject* value, const char* name) {
  const auto m = arg<std::array<double, 6>>(value, name);
  return Matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
}

Point point_arg(PyObject* value, const char* name) {
  const auto v = arg<std::array<double, 2>>(value, name);
  return Point{v[0], v[1]};
}

py::object matrix_tuple(const Matrix& m) { return py::make_tuple(m.a, m.b, m.c, m.d, m.e, m.f); }

// The helpers refuse values with an error whose own text is the message Python shows.
py::object text_or_value_error(const Result<std::string>& text) {
  // raise_value leaves by an exception, so the text below is read only when there is one.
  if (!text) raise_value(text.error().text());
  return py::str(*text);
}

PyObject* py_mult_matrix(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<2>("mult_matrix", {"m1", "m0"}, args, nargs, kwnames);
    // Converted in a statement of its own because C++ does not fix the order in which function
    // arguments are evaluated. With two bad matrices the error is thus always about m1. The other
    // helpers with two arguments name their first value for the same reason.
    const Matrix m1 = matrix_arg(s[0], "m1");
    return matrix_tuple(mult_matrix(m1, matrix_arg(s[1], "m0")));
  });
}

PyObject* py_translate_matrix(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<2>("translate_matrix", {"m", "v"}, args, nargs, kwnames);
    const Matrix m = matrix_arg(s[0], "m");
    return matrix_tuple(translate_matrix(m, point_arg(s[1], "v")));
  });
}

PyObject* py_apply_matrix_pt(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<2>("apply_matrix_pt", {"m", "v"}, args, nargs, kwnames);
    const Matrix m = matrix_arg(s[0], "m");
    const Point p = apply_matrix_pt(m, point_arg(s[1], "v"));
    return py::make_tuple(p.x, p.y);
  });
}

PyObject* py_apply_matrix_rect(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<2>("apply_matrix_rect", {"m", "rect"}, args, nargs, kwnames);
    const Matrix m = matrix_arg(s[0], "m");
    // The four numbers are taken in the order x0, y0, x1, y1, and the result is returned in that
    // order too.
    const auto r = arg<std::array<double, 4>>(s[1], "rect");
    const Rect box = apply_matrix_rect(m, Rect{r[0], r[1], r[2], r[3]});
    return py::make_tuple(box.x0, box.y0, box.x1, box.y1);
  });
}

PyObject* py_format_int_alpha(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<1>("format_int_alpha", {"value"}, args, nargs, kwnames);
    // Two stages can refuse a value: arg, when it does not convert to an unsigned 32-bit integer,
    // and then the formatter, whose refusal becomes a ValueError.
    return text_or_value_error(format_int_alpha(arg<std::uint32_t>(s[0], "value")));
  });
}

PyObject* py_format_int_roman(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<1>("format_int_roman", {"value"}, args, nargs, kwnames);
    return text_or_value_error(format_int_roman(arg<std::uint32_t>(s[0], "value")));
  });
}

PyObject* py_shorten_str(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<2>("shorten_str", {"s", "size"}, args, nargs, kwnames);
    const std::string text = arg<std::string>(s[0], "s");
    // The shortened bytes are decoded as UTF-8 again, so a cut inside a multi-byte character would
    // raise here.
    return py::str(shorten_str(text, arg<std::uint32_t>(s[1], "size")));
  });
}

PyObject* py_reorder_text_for_output(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<1>("reorder_text_for_output", {"text"}, args, nargs, kwnames);
    return py::str(reorder_text_for_output(arg<std::string>(s[0], "text")));
  });
}

PyObject* py_unpad_aes(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    auto s = bind<1>("unpad_aes", {"data"}, args, nargs, kwnames);
    Py_buffer view;
    // The full read-only request also admits strided and read-only buffers, and asks for the
    // format that is tested below. Whatever error the exporter raised is replaced by one
    // TypeError.
    if (PyObject_GetBuffer(s[0], &view, PyBUF_FULL_RO) != 0) {
      PyErr_Clear();
      raise_type("expected bytes-like object");
    }
    // A null format means unsigned bytes in the buffer protocol. So bytes and bytearray pass,
    // while array('b') fails on its format and array('H') on its item size of 2.
    const bool unsigned_bytes =
        view.itemsize == 1 && (view.format == nullptr || std::string(view.format) == "B");
    if (!unsigned_bytes) {
      // The view has no owner that would release it during unwinding, so it must be released by
      // hand before the throw.
      PyBuffer_Release(&view);
      raise_type("expected bytes-like object");
    }
    std::vector<std::uint8_t> copy(static_cast<std::size_t>(view.len));
    // Gathers the items in logical order whatever the strides: memoryview(b"abcdef")[::2] has a
    // length of 3 and gives b"ace".
    const int copied = PyBuffer_ToContiguous(copy.data(), &view, view.len, 'C');
    // Released before the result is tested, so that the failing path gives the view back as well.
    PyBuffer_Release(&view);
    if (copied != 0) throw py::error_already_set();
    // The kept span is a view into the copy, which must therefore outlive the building of the
    // Python bytes.
    const std::span<const std::uint8_t> kept = unpad_aes(copy);
    return py::bytes(reinterpret_cast<const char*>(kept.data()), kept.size());
  });
}

void register_plane(ModuleBuilder& builder) {
  // Handed out by Plane.__iter__ only.
  builder.add_hidden_class(
      py::class_<PyPlaneIter>(builder.module(), "PyPlaneIter", gc_support<PyPlaneIter>(), "")
          .def(
              "__iter__",
              [](py::object self) {
                // Called only for its check of self, as the result is dropped. Returning the same
                // object makes a second loop over an iterator continue where the first stopped.
                value_of<PyPlaneIter>(self);
                return self;
              },
              "__iter__(self)\n--\n\n")
          .def("__next__", &PyPlaneIter::next, "__next__(self)\n--\n\n"));

  // The collector hooks matter because a stored object may refer back to its Plane, a cycle that
  // reference counts alone would never free. Iteration and len() run the same query with the
  // Plane's own box, so they agree as long as the index is unchanged.
  py::class_<PyPlane> plane(builder.module(), "Plane", py::is_final(), gc_support<PyPlane>(),
                            "Plane(bbox, gridsize=50)\n--\n\n");
  plane
      .def(py::init([](py::object bbox, py::object gridsize) {
             // Both parameters arrive as plain objects so that arg converts them and words the
             // error; typed parameters would fail in pybind11's overload matching instead. The
             // default 50 takes the same path.
             const auto box = arg<std::array<double, 4>>(bbox, "bbox");
             return std::make_unique<PyPlane>(box, arg<std::int32_t>(gridsize, "gridsize"));
           }),
           py::arg("bbox"), py::arg("gridsize") = 50, "__init__(self, bbox, gridsize=50)\n--\n\n")
      .def("add", [](PyPlane& self, py::object obj) { self.add(obj); }, py::arg("obj"),
           "add(self, obj)\n--\n\n")
      .def("extend", [](PyPlane& self, py::object objs) { self.extend(objs); }, py::arg("objs"),
           "extend(self, objs)\n--\n\n")
      .def("remove", [](PyPlane& self, py::object obj) { return self.remove(obj); },
           py::arg("obj"), "remove(self, obj)\n--\n\n")
      .def("find",
           [](const PyPlane& self, py::object bbox) {
             // The query box is converted before find takes its Borrow, so Python code run by the
             // conversion may still change the index.
             return self.find(arg<std::array<double, 4>>(bbox, "bbox"));
           },
           py::arg("bbox"), "find(self, bbox)\n--\n\n")
      .def("__iter__", [](const PyPlane& self) { return PyPlaneIter(self.snapshot()); },
           "__iter__(self)\n--\n\n")
      .def("__len__", &PyPlane::overlapping_count, "__len__(self)\n--\n\n");
  builder.add_class(plane);
}

}  // namespace

// The function name and parameter names stand both here and in each entry's bind call, which has
// to be kept in step by hand.
void register_utils(ModuleBuilder& builder) {
  builder.def_fastcall("mult_matrix", py_mult_matrix, "mult_matrix(m1, m0)\n--\n\n");
  builder.def_fastcall("translate_matrix", py_translate_matrix,
                       "translate_matrix(m, v)\n--\n\n");
  builder.def_fastcall("apply_matrix_pt", py_apply_matrix_pt, "apply_matrix_pt(m, v)\n--\n\n");
  builder.def_fastcall("apply_matrix_rect", py_apply_matrix_rect,
                       "apply_matrix_rect(m, rect)\n--\n\n");
  builder.def_fastcall("format_int_alpha", py_format_int_alpha,
                       "format_int_alpha(value)\n--\n\n");
  builder.def_fastcall("format_int_roman", py_format_int_roman,
                       "format_int_roman(value)\n--\n\n");
  builder.def_fastcall("shorten_str", py_shorten_str, "shorten_str(s, size)\n--\n\n");
  builder.def_fastcall("reorder_text_for_output", py_reorder_text_for_output,
                       "reorder_text_for_output(text)\n--\n\n");
  builder.def_fastcall("unpad_aes", py_unpad_aes, "unpad_aes(data)\n--\n\n");
  register_plane(builder);
}

}  // namespace kordune::python
