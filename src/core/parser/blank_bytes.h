// The bytes PDF syntax counts as white space between tokens: NUL, TAB, LF, FF, CR and SPACE
// (vertical tab is not one). The tokenizer, the object-header scan, the cross-reference reader
// and the page peek all skip exactly these, so that a header one of them finds the others read.
// A comment ("%" to the end of its line) separates tokens as blanks do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kordune {

inline constexpr bool is_blank_byte(std::uint8_t c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// The bytes that stand between tokens as PDF's delimiters do.
inline constexpr bool is_delimiter_byte(std::uint8_t c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

// A byte of a name, number or keyword: a token goes on while one follows.
inline constexpr bool is_regular_byte(std::uint8_t c) {
  return !is_blank_byte(c) && !is_delimiter_byte(c);
}

// The bytes that end a line, and with it a comment.
inline constexpr bool is_line_end(std::uint8_t c) { return c == '\n' || c == '\r'; }

// The first position at or after `pos` that holds no blank byte (the size at the end).
inline std::size_t skip_blanks(std::span<const std::uint8_t> data, std::size_t pos) {
  while (pos < data.size() && is_blank_byte(data[pos])) ++pos;
  return pos;
}

// The first position at or after `pos` that is neither a blank byte nor in a comment that starts
// at or after `pos` (the size at the end). Walks every byte it skips: a reader that may meet the
// same long run again remembers it (core/document/white_space_runs.h).
inline std::size_t skip_white_space(std::span<const std::uint8_t> data, std::size_t pos) {
  while (pos < data.size()) {
    if (is_blank_byte(data[pos])) {
      ++pos;
    } else if (data[pos] == '%') {
      while (pos < data.size() && !is_line_end(data[pos])) ++pos;
    } else {
      break;
    }
  }
  return pos;
}

}  // namespace kordune
