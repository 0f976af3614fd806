// Process-wide interning of the module's PSLiteral and PSKeyword objects: one object per name
// bytes, separately for literals and keywords, kept for the life of the process.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

namespace kordune::python {

namespace py = pybind11;

// The shared PSLiteral / PSKeyword of `name` (a new reference). Needs the interpreter lock and
// the registered class; raises the Python error of creating the object.
py::object intern_psliteral(std::string_view name);
py::object intern_pskeyword(std::string_view name);

}  // namespace kordune::python
