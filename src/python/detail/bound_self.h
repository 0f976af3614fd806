// Safe access to the bound value of a method's receiver, for classes whose methods take
// `py::handle self`: pybind11 would hand out the storage of an instance made by `Cls.__new__`
// without `__init__` as if it held a value. Also the type setups for classes without a
// constructor and for the cycle collector, and class methods.
//
//   cls.def("decode", [](py::handle self, py::object data) {
//     const PyCMap& cmap = bound_self<PyCMap>(self);
//     ...
//   });
#pragma once

#include <pybind11/pybind11.h>

#include <string>

namespace kordune::python {

namespace py = pybind11;

// Raises TypeError "expected a <class> object, got '<type>'" or "<class> object is not
// initialized".
[[noreturn]] void raise_bad_receiver(PyTypeObject* expected, py::handle self);

// The value of `self` when it is an initialised instance of T's class (or a subclass).
template <class T>
T& bound_self(py::handle self) {
  static const py::detail::type_info* info = py::detail::get_type_info(typeid(T));
  if (!info || !PyObject_TypeCheck(self.ptr(), info->type) ||
      !py::detail::is_holder_constructed(self.ptr())) {
    raise_bad_receiver(info ? info->type : nullptr, self);
  }
  auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
  return *instance->get_value_and_holder(info).template value_ptr<T>();
}

// Type setup of a class without a constructor: creating an instance, through `Cls()` or
// `Cls.__new__(Cls)`, raises TypeError.
py::custom_type_setup no_constructor();

// Type setup of a class whose values hold Python references that Python code can point back
// at the instance. T provides
//   int traverse(visitproc visit, void* arg) const;   // Py_VISIT every held reference
//   void clear();                                     // drop every held reference
// Instances not yet initialised hold nothing.
template <class T>
py::custom_type_setup collected() {
  return py::custom_type_setup([](PyHeapTypeObject* heap_type) {
    PyTypeObject* type = &heap_type->ht_type;
    type->tp_flags |= Py_TPFLAGS_HAVE_GC;
    type->tp_traverse = [](PyObject* self, visitproc visit, void* arg) -> int {
      Py_VISIT(Py_TYPE(self));  // instances of heap types own a reference to their type
      if (!py::detail::is_holder_constructed(self)) return 0;
      return bound_self<T>(self).traverse(visit, arg);
    };
    type->tp_clear = [](PyObject* self) -> int {
      if (py::detail::is_holder_constructed(self)) bound_self<T>(self).clear();
      return 0;
    };
  });
}

// Adds `f` as the class method `name` of `cls`; `f` takes the class first (give it a
// py::arg("cls") among `extra`).
template <class Class, class F, class... Extra>
void def_classmethod(Class& cls, const char* name, F&& f, const char* doc, const Extra&... extra) {
  py::cpp_function function(std::forward<F>(f), py::name(name), py::scope(cls), py::doc(doc),
                            extra...);
  PyObject* method = PyClassMethod_New(function.ptr());
  if (!method) throw py::error_already_set();
  cls.attr(name) = py::reinterpret_steal<py::object>(method);
}

}  // namespace kordune::python
