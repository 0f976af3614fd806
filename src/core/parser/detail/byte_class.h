// Byte classes of PostScript/PDF syntax, as one 256-entry table so the scanner's inner loops
// test a byte with a single load.
#pragma once

#include <array>
#include <cstdint>

#include "core/parser/blank_bytes.h"

namespace kordune::parser_detail {

enum ByteClass : std::uint8_t {
  kWhitespace = 1 << 0,  // NUL, TAB, LF, FF, CR, SP
  kDelimiter = 1 << 1,   // ( ) < > [ ] { } / %
  kDigit = 1 << 2,       // 0-9
  kHexDigit = 1 << 3,    // 0-9 A-F a-f
  kStringSpecial = 1 << 4,  // ( ) and backslash: the bytes a literal string must look at
  kEndsWord = kWhitespace | kDelimiter,
};

inline constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (is_blank_byte(static_cast<std::uint8_t>(c))) table[c] |= kWhitespace;
  }
  for (unsigned char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) table[c] |= kDelimiter;
  for (int c = '0'; c <= '9'; ++c) table[c] |= kDigit | kHexDigit;
  for (int c = 'A'; c <= 'F'; ++c) table[c] |= kHexDigit;
  for (int c = 'a'; c <= 'f'; ++c) table[c] |= kHexDigit;
  for (unsigned char c : {'(', ')', '\\'}) table[c] |= kStringSpecial;
  return table;
}();

inline constexpr std::uint8_t kNotHex = 0xFF;

// The value of a hexadecimal digit, or kNotHex.
inline constexpr std::array<std::uint8_t, 256> kHexValue = [] {
  std::array<std::uint8_t, 256> table{};
  table.fill(kNotHex);
  for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::uint8_t>(c - '0');
  for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::uint8_t>(c - 'A' + 10);
  for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::uint8_t>(c - 'a' + 10);
  return table;
}();

inline bool has_class(std::uint8_t byte, std::uint8_t mask) { return (kByteClass[byte] & mask) != 0; }
inline bool is_whitespace(std::uint8_t byte) { return has_class(byte, kWhitespace); }
inline bool ends_word(std::uint8_t byte) { return has_class(byte, kEndsWord); }
inline bool is_digit(std::uint8_t byte) { return has_class(byte, kDigit); }

}  // namespace kordune::parser_detail
