// Byte arguments of the codec functions and classes: any object offering the buffer protocol
// with one-byte unsigned items, copied in C order before the core sees them.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <vector>

namespace kordune::python {

namespace py = pybind11;

// Items of format "B" or "c", bare or behind "@", "=" or "<", or no format at all. Anything else
// raises TypeError "<label> expects a bytes-like object".
std::vector<std::uint8_t> bytes_from_py(py::handle obj, const char* label);

}  // namespace kordune::python
