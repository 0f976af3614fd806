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

// The longest run of blanks read between the parts of an object header ("12 0 obj") and before
// a keyword that ends a stream's data: writers put one or two there. A longer run is no such
// separator, so checking a position costs the same however many blanks follow it.
inline constexpr std::size_t kMaxBlankRun = 64;

// skip_blanks, skipping at most `limit` blanks (a blank is then at the position returned).
inline std::size_t skip_blanks_within(std::span<const std::uint8_t> data, std::size_t pos,
                                      std::size_t limit) {
  const std::size_t stop = pos < data.size() && data.size() - pos > limit ? pos + limit : data.size();
  while (pos < stop && is_blank_byte(data[pos])) ++pos;
  return pos;
}

}  // namespace kordune
