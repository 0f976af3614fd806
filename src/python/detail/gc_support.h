// Cycle-collector support for bound classes that hold references to arbitrary Python objects
// (which may refer back to their holder): the class T provides
//   int traverse(visitproc visit, void* arg) const;   // Py_VISIT every held reference
//   void clear();                                     // drop every held reference
//   py::class_<T>(scope, "Name", gc_support<T>(), ...)
#pragma once

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

namespace detail {
// The bound value of `self`, or null while it is not constructed yet.
template <class T>
T* bound_value(PyObject* self) {
  try {
    return &py::cast<T&>(py::handle(self));
  } catch (const py::cast_error&) {
    return nullptr;
  }
}
}  // namespace detail

template <class T>
py::custom_type_setup gc_support() {
  return py::custom_type_setup([](PyHeapTypeObject* heap_type) {
    PyTypeObject* type = &heap_type->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
      Py_VISIT(Py_TYPE(self));  // instances of heap types own a reference to their type
      const T* value = detail::bound_value<T>(self);
      return value ? value->traverse(visit, arg) : 0;
    };
    type->tp_clear = [](PyObject* self) -> int {
      if (T* value = detail::bound_value<T>(self)) value->clear();
      return 0;
    };
  });
}

}  // namespace kordune::python
