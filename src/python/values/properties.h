// Settable properties whose deletion raises AttributeError "can't delete attribute".
#pragma once

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// The deleter shared by every settable property.
py::cpp_function cant_delete_attribute();

// Adds a property built from a getter and a setter (callables taking `self`, and `self` and the
// value) that refuses deletion.
template <class Class, class Getter, class Setter>
void def_settable(Class& cls, const char* name, Getter&& getter, Setter&& setter,
                  const char* doc = nullptr) {
  py::cpp_function fget(std::forward<Getter>(getter), py::is_method(cls));
  py::cpp_function fset(std::forward<Setter>(setter), py::is_method(cls));
  py::object property = py::module_::import("builtins").attr("property");
  cls.attr(name) = property(fget, fset, cant_delete_attribute(), doc ? py::object(py::str(doc)) : py::object(py::none()));
}

}  // namespace kordune::python
