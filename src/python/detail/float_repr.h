// Floats in the debug form used by the module's representations.
#pragma once

#include <string>

namespace kordune::python {

// The shortest decimal text that reads back as `value`, with at least one fractional digit
// (612.0, 0.25), in exponent form for nonzero magnitudes below 1e-4 and from 1e16 on (1e16,
// 1.5e-7; no plus sign, no leading zeros); NaN, inf, -inf; -0.0 keeps its sign.
std::string debug_float(double value);

}  // namespace kordune::python
