// Small Unicode helpers shared by the character maps: code point checks, UTF-8 output and the
// UTF-16BE reading of ToUnicode values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/utils/text.h"

namespace kordune::font_detail {

// At most U+10FFFF and outside the surrogates U+D800..U+DFFF.
inline bool is_scalar_value(std::uint32_t cp) {
  return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Appends the UTF-8 form of a scalar value (the caller checks is_scalar_value).
inline void append_utf8(std::string& out, std::uint32_t cp) {
  kordune::append_utf8(out, static_cast<char32_t>(cp));
}

// The one-character text of a scalar value.
inline std::string utf8_of(std::uint32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

// Reads UTF-16BE bytes as UTF-8 text: a high surrogate followed by a low surrogate is one
// character; an unpaired surrogate is dropped, and so is an odd last byte.
std::string utf8_from_utf16be(std::string_view bytes);

// One character per byte, the byte value being the code point (how PDF names become text).
std::string utf8_from_latin1(std::string_view bytes);

}  // namespace kordune::font_detail
