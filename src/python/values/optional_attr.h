// Attribute lookup with Python's hasattr semantics, keeping the value.
#pragma once

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// The attribute `name` of `obj`, or a null object when the lookup raises AttributeError. Any
// other exception of the lookup propagates as py::error_already_set.
py::object optional_attr(py::handle obj, const char* name);

}  // namespace kordune::python
