// What the HTML, hOCR and XML converters share: positions as 32-bit integers, and the filter
// that keeps only characters XML 1.0 allows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/layout/types/component.h"
#include "core/utils/geometry.h"

namespace kordune::converter_detail {

// `value` truncated toward zero; values beyond the range give its ends, NaN gives 0.
std::int32_t trunc_to_i32(double value);

// `text` with only the characters of XML 1.0's Char production (tab, line feed, carriage
// return, U+0020-U+D7FF, U+E000-U+FFFD, U+10000-U+10FFFF); bytes that are not well-formed UTF-8
// are dropped too, since they stand for no character.
std::string keep_xml_chars(std::string_view text);

// A value for markup (a text, a name, the codec) escaped with enc; with `xml_chars_only`, only
// the characters XML 1.0 allows are kept first.
std::string markup_value(std::string_view value, bool xml_chars_only);

inline Rect rect_of(const LTComponent& box) { return Rect{box.x0, box.y0, box.x1, box.y1}; }

// `pageno` + 1, wrapping at the 32-bit limit instead of overflowing.
inline std::int32_t next_pageno(std::int32_t pageno) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(pageno) + 1u);
}

}  // namespace kordune::converter_detail
