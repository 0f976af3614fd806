// Builders of small TrueType files for the cmap reader's tests: a table directory around given
// tables, a cmap table around given subtables, and subtables of formats 0, 2 and 4.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kordune::testing {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void put32(Bytes& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

// A font file holding `tables` (tag, content) after the directory; `declared_count` overrides
// the table count written in the offset table.
inline Bytes ttf_file(const std::vector<std::pair<std::string, Bytes>>& tables,
                      int declared_count = -1) {
  Bytes out;
  put32(out, 0x00010000);
  put16(out, declared_count < 0 ? static_cast<std::uint32_t>(tables.size())
                                : static_cast<std::uint32_t>(declared_count));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
  for (const auto& [tag, content] : tables) {
    for (char c : tag) out.push_back(static_cast<std::uint8_t>(c));
    put32(out, 0);  // checksum
    put32(out, offset);
    put32(out, static_cast<std::uint32_t>(content.size()));
    offset += static_cast<std::uint32_t>(content.size());
  }
  for (const auto& table : tables) out.insert(out.end(), table.second.begin(), table.second.end());
  return out;
}

struct CmapRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  Bytes subtable;
};

// A cmap table: header, encoding records, then each record's subtable in order.
inline Bytes cmap_table(const std::vector<CmapRecord>& records) {
  Bytes out;
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(records.size()));
  std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * records.size());
  for (const auto& r : records) {
    put16(out, r.platform);
    put16(out, r.encoding);
    put32(out, offset);
    offset += static_cast<std::uint32_t>(r.subtable.size());
  }
  for (const auto& r : records) out.insert(out.end(), r.subtable.begin(), r.subtable.end());
  return out;
}

inline Bytes ttf_with_cmap(const std::vector<CmapRecord>& records) {
  return ttf_file({{"head", Bytes(8, 0)}, {"cmap", cmap_table(records)}});
}

inline Bytes subtable_header(std::uint16_t format) {
  Bytes out;
  put16(out, format);
  put16(out, 0);  // length (not read)
  put16(out, 0);  // language
  return out;
}

inline Bytes format0(const std::vector<std::pair<std::uint8_t, std::uint8_t>>& code_glyphs) {
  Bytes out = subtable_header(0);
  Bytes glyphs(256, 0);
  for (auto [code, glyph] : code_glyphs) glyphs[code] = glyph;
  out.insert(out.end(), glyphs.begin(), glyphs.end());
  return out;
}

struct Segment {
  std::uint16_t start, end;
  std::int16_t delta;
  // Non-empty: the segment reads these glyph-array values (one per code) instead of the delta.
  std::vector<std::uint16_t> glyph_array;
};

// Segments with a glyph array get an ID range offset pointing into an array after the four
// segment arrays.
inline Bytes format4(const std::vector<Segment>& segments) {
  Bytes out = subtable_header(4);
  const std::size_t n = segments.size();
  put16(out, static_cast<std::uint32_t>(2 * n));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  for (const auto& s : segments) put16(out, s.end);
  put16(out, 0);  // reserved pad
  for (const auto& s : segments) put16(out, s.start);
  for (const auto& s : segments) put16(out, static_cast<std::uint16_t>(s.delta));
  std::size_t array_words = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (segments[i].glyph_array.empty()) {
      put16(out, 0);
      continue;
    }
    // From this entry: the rest of the range-offset array, then the earlier glyph arrays.
    put16(out, static_cast<std::uint32_t>(2 * (n - i) + 2 * array_words));
    array_words += segments[i].glyph_array.size();
  }
  for (const auto& s : segments) {
    for (std::uint16_t v : s.glyph_array) put16(out, v);
  }
  return out;
}

}  // namespace kordune::testing
