// The bytes PDF syntax counts as white space between tokens: NUL, TAB, LF, FF, CR and SPACE
// (vertical tab is not one). The tokenizer, the object-header scan, the cross-reference reader
// and the page peek all skip exactly these, so that a header one of them finds the others read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kordune {

inline constexpr bool is_blank_byte(std::uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The first position at or after `pos` that holds no blank byte (the size at the end).
inline std::size_t skip_blanks(std::span<const std::uint8_t> data, std::size_t pos) {
  while (pos < data.size() && is_blank_byte(data[pos])) ++pos;
  return pos;
}

}  // namespace kordune
