// Number conversions that report failure as "no value" instead of raising.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

namespace kordune::python {

namespace py = pybind11;

// The host's signed 64-bit integer conversion (an int, a bool, anything with __index__), or
// nothing when it fails or the value is out of range; the Python error is cleared (unless it is
// no Exception, ordinary_errors.h).
std::optional<std::int64_t> lenient_int64(py::handle value);

// The host's float conversion (a float, anything with __float__ or __index__), or nothing when
// it fails (an int too large for a float among others); the Python error is cleared as above.
std::optional<double> lenient_double(py::handle value);

}  // namespace kordune::python
