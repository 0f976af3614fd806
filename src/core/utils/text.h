// Text and number helpers: decoding of PDF text strings, shortening and cleaning of texts,
// page-label numbering, escaping for HTML and XML, and box formatting. Texts are UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/utils/geometry.h"

namespace kordune {

// PDFDocEncoding: the code point of each byte value. Bytes 0x00-0x17 map to themselves; the
// bytes the published table leaves undefined (0x7F, 0x9F, 0xAD) map to U+0000.
const std::array<char32_t, 256>& pdf_doc_encoding();

// A PDF text string as text: UTF-16BE after a FE FF mark (unpaired surrogates become U+FFFD,
// an odd last byte is dropped), otherwise PDFDocEncoding, one character per byte.
std::string decode_text(std::string_view bytes);

// `text` cut to at most `size` characters: the first `size` when size <= 6, otherwise the head
// and tail joined by " ... ".
std::string shorten_str(std::string_view text, std::size_t size);

// `text` without its U+0000 characters.
std::string make_compat_str(std::string_view text);

// Bijective base-26 in lower-case letters (1 = a, 27 = aa); 0 is refused.
Result<std::string> format_int_alpha(std::uint64_t value);
// Lower-case Roman numerals for 1 to 3999; other values are refused.
Result<std::string> format_int_roman(std::uint64_t value);

// `text` with & < > " ' escaped for HTML and XML; handed back unchanged (no copy) when none of
// them occurs.
std::string enc(std::string text);

// "x0,y0,x1,y1", each with three decimals, e.g. "0.000,0.000,612.000,792.000".
std::string bbox2str(const Rect& box);

// Appends the UTF-8 form of `code_point` (which must be a Unicode scalar value).
void append_utf8(std::string& out, char32_t code_point);

// One character read from UTF-8 text.
struct Utf8Char {
  // The bytes read: the character's, or for ill-formed bytes their longest prefix that could
  // begin a well-formed sequence (one stray byte at the least), which stands for one
  // replacement character.
  std::size_t length;
  // The code point, or -1 when the bytes are not well-formed (overlong forms, surrogates, values
  // past U+10FFFF, stray or missing continuation bytes).
  std::int32_t code;
};

// The character at the front of `text`, which must not be empty (an empty text gives length 0).
Utf8Char next_utf8_char(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8 text, each ill-formed sequence (its longest prefix that could begin a
// well-formed one, or one stray byte) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace kordune
