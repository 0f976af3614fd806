// The nested dictionary view of a CMap's codes, as the attribute CMap.code2cid shows it:
// {first byte: CID, or {next byte: CID, or {...}}}. The explicit codes go in first (one-byte,
// two-byte, then longer codes), then each range expanded code by code, a later code replacing
// an earlier one.
#pragma once

#include <pybind11/pybind11.h>

#include "core/font/cmap.h"

namespace kordune::python {

namespace py = pybind11;

// A new view of `cmap`. Raises TypeError when a code passes through a byte whose entry is
// already a CID.
py::dict code2cid_view(const CMap& cmap);

}  // namespace kordune::python
