// Advance widths of the standard 14 fonts and twelve common aliases (FONT_METRICS, 26 entries
// built on first use), keyed by Unicode character, with an ascent and a descent per font.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/font/glyph_list.h"

namespace kordune {

struct FontMetrics {
  double ascent = 0;   // glyph units (thousandths of the text size)
  double descent = 0;  // negative below the baseline
  std::unordered_map<char32_t, std::uint32_t> widths;
};

using FontMetricsMap = std::unordered_map<std::string, FontMetrics, GlyphNameHash, std::equal_to<>>;

// The process-wide table, built by its first user (BuiltOnce: fork-safe) and read without
// locks afterwards. Each alias holds its own copy of the widths.
class FontMetricsTable {
 public:
  const FontMetricsMap& get() const;
  const FontMetricsMap& operator*() const { return get(); }
  const FontMetricsMap* operator->() const { return &get(); }
};

inline constexpr FontMetricsTable FONT_METRICS{};

// The metrics stored under exactly `font_name` (case-sensitive, no subset-prefix stripping),
// or nullptr. The pointer stays valid for the life of the process.
const FontMetrics* get_font_metrics(std::string_view font_name);

}  // namespace kordune
