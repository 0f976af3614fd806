// Class methods of bound classes (a bound function wrapped by classmethod), so that their
// signature reads without the class argument.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <utility>

namespace kordune::python {

namespace py = pybind11;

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
