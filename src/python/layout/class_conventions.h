// The conventions every layout class follows: a final class whose instances have an instance
// dictionary and no weak references, and the seven read-only box properties.
#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "core/layout/types/component.h"
#include "python/values/args.h"
#include "python/values/module_builder.h"

namespace kordune::python {

namespace py = pybind11;

// The docstring of bbox.
inline constexpr const char* kBBoxDoc = "Get bounding box as (x0, y0, x1, y1)";

// A new final class with an instance dictionary; `Value` provides `box()` when the class has the
// box properties.
template <class Value>
py::class_<Value> make_layout_class(ModuleBuilder& builder, const char* name, const char* doc) {
  return py::class_<Value>(builder.module(), name, py::is_final(), py::dynamic_attr(), doc);
}

// x0, y0, x1, y1, width (x1 - x0), height (y1 - y0) and bbox, read from the value's box at each
// access; `bbox_doc` is the docstring of bbox (null for none).
template <class Value>
void def_box_properties(py::class_<Value>& cls, const char* bbox_doc) {
  cls.def_property_readonly("x0", [](const Value& v) { return v.box().x0; });
  cls.def_property_readonly("y0", [](const Value& v) { return v.box().y0; });
  cls.def_property_readonly("x1", [](const Value& v) { return v.box().x1; });
  cls.def_property_readonly("y1", [](const Value& v) { return v.box().y1; });
  cls.def_property_readonly("width", [](const Value& v) { return v.box().width(); });
  cls.def_property_readonly("height", [](const Value& v) { return v.box().height(); });
  auto bbox = [](const Value& v) {
    const LTComponent& b = v.box();
    return py::make_tuple(b.x0, b.y0, b.x1, b.y1);
  };
  if (bbox_doc) {
    cls.def_property_readonly("bbox", bbox, bbox_doc);
  } else {
    cls.def_property_readonly("bbox", bbox);
  }
}

// Adds `def` as a method descriptor of `cls`, as CPython makes its own methods: a docstring
// "name($self)\n--\n\n..." then gives the signature (self, /) through the class and () through an
// instance. `def` must outlive the class.
void def_method_descriptor(py::handle cls, PyMethodDef& def);

// A METH_FASTCALL | METH_KEYWORDS method `name` of no arguments over the value `Value` of
// `self`: Function(value). Its class is the instance's own: the layout classes have no
// subclasses that Python code can make instances of.
template <class Value, py::object (*Function)(const Value&), const char* name>
PyObject* value_method(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  return guarded([&]() -> py::object {
    if (nargs != 0 || kwnames) {
      bind_fast_method_args(_PyType_Name(Py_TYPE(self)), name, args, nargs, kwnames, {}, 0, {});
    }
    return Function(value_of<Value>(self));
  });
}

// Takes weak-reference support away from a class pybind11 made (it gives every class a weak
// reference list, and PyType_Ready copies the base's slot offset into a class that has none).
// A final class has no subclasses to inherit the slot, and pybind11 releases an instance's weak
// references only when the list is set, which it never is now.
void forbid_weak_references(py::handle cls);

// forbid_weak_references, then the class announced with the module builder.
template <class Class>
void add_layout_class(ModuleBuilder& builder, Class cls) {
  forbid_weak_references(cls);
  builder.add_class(std::move(cls));
}

}  // namespace kordune::python
