// Byte classes of content-stream syntax, looked up in one table.
#pragma once

#include <array>
#include <cstdint>

namespace kordune::content_bytes {

enum : std::uint8_t {
  kWhitespace = 1,  // NUL TAB LF FF CR SPACE (VT is not whitespace)
  kTokenEnd = 2,    // whitespace and the delimiters % ( ) / < > [ ] { }
  kDigit = 4,
  kHexDigit = 8,
};

inline constexpr std::array<std::uint8_t, 256> kTable = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) t[c] |= kWhitespace | kTokenEnd;
  for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) t[c] |= kTokenEnd;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kDigit | kHexDigit;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kHexDigit;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHexDigit;
  return t;
}();

inline bool is_whitespace(std::uint8_t c) { return kTable[c] & kWhitespace; }
inline bool is_keyword_end(std::uint8_t c) { return kTable[c] & kTokenEnd; }
inline bool is_digit(std::uint8_t c) { return kTable[c] & kDigit; }
inline bool is_hex_digit(std::uint8_t c) { return kTable[c] & kHexDigit; }
inline std::uint8_t hex_value(std::uint8_t c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

}  // namespace kordune::content_bytes
