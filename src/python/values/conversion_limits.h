// Bounds of the recursive conversions between Python values and engine values.
#pragma once

#include <cstddef>

#include "core/parser/parser_limits.h"

namespace kordune::python {

// Python values nest at most as deep as the parser lets PDF input nest when they are converted
// to engine values; the recursive engine-to-Python conversions of parser output check it too.
inline constexpr std::size_t kMaxValueDepth = kMaxNestingDepth;

}  // namespace kordune::python
