// Bytes that should be UTF-8 (names, keys, paths, messages) as text, never failing on bad input.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

namespace kordune::python {

namespace py = pybind11;

// The bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD.
py::str text_to_py(std::string_view bytes);

// The same text, as UTF-8 bytes.
std::string lossy_utf8(std::string_view bytes);

// A Python str as UTF-8, each lone surrogate (which has no UTF-8 form) as U+FFFD.
std::string str_to_utf8_lossy(py::handle str);

}  // namespace kordune::python
