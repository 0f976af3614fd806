/*
 * Copies the static metrics entries into a hash map on first use and answers lookups by font name
 * from it. FontMetricsTable::get runs build_font_metrics through BuiltOnce, and get_font_metrics
 * searches the resulting table.
 */
#include "core/font/font_metrics.h"

#include "core/utils/built_once.h"
#include "font_tables/font_metrics_tables.h"

namespace kordune {
namespace {

FontMetricsMap build_font_metrics() {
  FontMetricsMap table;
  table.reserve(std::size(font_tables::kFontMetricsEntries));
  for (const font_tables::FontMetricsEntry& entry : font_tables::kFontMetricsEntries) {
    FontMetrics metrics;
    metrics.ascent = entry.ascent;
    metrics.descent = entry.descent;
    metrics.widths.reserve(entry.widths.size());
    for (const font_tables::GlyphWidth& glyph : entry.widths) {
      metrics.widths.emplace(glyph.code_point, glyph.width);
    }
    table.emplace(std::string(entry.name), std::move(metrics));
  }
  return table;
}

}  // namespace

const FontMetricsMap& FontMetricsTable::get() const {
  static constinit BuiltOnce<const FontMetricsMap> table("font metrics");
  return table.get([] { return new FontMetricsMap(build_font_metrics()); });
}

const FontMetrics* get_font_metrics(std::string_view font_name) {
  const FontMetricsMap& table = FONT_METRICS.get();
  // The map's transparent equality allows a search by string_view, without making a std::string
  // for each lookup.
  auto it = table.find(font_name);
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace kordune
