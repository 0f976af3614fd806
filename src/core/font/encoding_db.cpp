/*
 * Builds the code-to-text map of a simple font in two passes. The column chosen by column_of fills
 * the base mapping, then the Differences are walked in order and overwrite single codes. Both
 * passes resolve glyph names through name2unicode and skip those without text.
 */
#include "core/font/encoding_db.h"

#include <optional>

#include "core/font/glyph_list.h"
#include "core/font/latin_encoding.h"

namespace kordune {
namespace {

constexpr std::size_t kCodeCount = 256;

LatinEncoding column_of(std::string_view name) {
  if (name == "MacRomanEncoding") return LatinEncoding::MacRoman;
  if (name == "WinAnsiEncoding") return LatinEncoding::WinAnsi;
  if (name == "PDFDocEncoding") return LatinEncoding::PDFDoc;
  return LatinEncoding::Standard;
}

}  // namespace

Cid2Unicode EncodingDB::get_encoding(std::string_view name,
                                     std::span<const DiffEntry> differences) {
  Cid2Unicode map;
  map.reserve(kCodeCount);
  const LatinEncoding column = column_of(name);
  for (const LatinEncodingRow& row : latin_encoding()) {
    const std::optional<std::uint8_t> code = row.code(column);
    if (!code) continue;
    if (auto text = name2unicode(row.name)) map[*code] = std::move(*text);
  }

  // The current code: unset before the first code entry and after code 255 has been used.
  std::optional<std::uint8_t> current;
  for (const DiffEntry& entry : differences) {
    if (entry.is_code()) {
      current = entry.code_value();
      continue;
    }
    if (!current) continue;
    if (auto text = name2unicode(entry.name_value())) map[*current] = std::move(*text);
    // The code advances even when the name did not resolve, so later names keep their places: 65,
    // A, B sets 65 and 66. After 255 names are ignored until the next code.
    current = *current == 255 ? std::nullopt : std::optional<std::uint8_t>(*current + 1);
  }
  return map;
}

}  // namespace kordune
