// Limits shared by the object builders.
#pragma once

#include <cstddef>
#include <string>

#include <fmt/format.h>

namespace kordune {

// Arrays, dictionaries and procedures nest at most this deep; deeper input is a TokenError, so
// no input can exhaust the call stack of the code that later copies, compares or frees values.
inline constexpr std::size_t kMaxNestingDepth = 512;

// The TokenError message for input nested deeper than kMaxNestingDepth.
inline std::string nesting_too_deep_message() {
  return fmt::format("nesting deeper than {} levels", kMaxNestingDepth);
}

}  // namespace kordune
