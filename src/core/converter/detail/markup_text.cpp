/*
 * Prepares numbers and text for markup: doubles are clamped into 32-bit integers, and text can be
 * reduced to XML characters before it is escaped.
 */
#include "core/converter/detail/markup_text.h"

#include <cmath>
#include <limits>

#include "core/utils/text.h"

namespace kordune::converter_detail {

std::int32_t trunc_to_i32(double value) {
  using Limits = std::numeric_limits<std::int32_t>;
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(Limits::min())) return Limits::min();
  if (value >= static_cast<double>(Limits::max())) return Limits::max();
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

std::string keep_xml_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto [length, c] = next_utf8_char(text);  // c < 0 for ill-formed bytes
    const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (allowed) out.append(text.substr(0, length));
    // Skipped whether kept or not, so the loop moves on past ill-formed bytes too.
    text.remove_prefix(length);
  }
  return out;
}

std::string markup_value(std::string_view value, bool xml_chars_only) {
  return enc(xml_chars_only ? keep_xml_chars(value) : std::string(value));
}

}  // namespace kordune::converter_detail
