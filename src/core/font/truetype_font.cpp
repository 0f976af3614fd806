/*
 * Finds the cmap table of a TrueType font program and inverts it, so that a glyph index can be
 * looked up as text. Opening reads the table directory; the next step lists the cmap's subtables,
 * feeds the Unicode ones to the format parsers and merges their pairs; the last swaps code and
 * glyph. The steps share one reader with a moving cursor, so the cmap step starts by seeking to an
 * absolute position and can be repeated.
 */
#include "core/font/truetype_font.h"

#include <algorithm>
#include <vector>

#include "core/font/detail/unicode_text.h"
#include "core/font/truetype_cmap.h"

namespace kordune {
namespace {

constexpr std::uint32_t kCmapTag = 0x636D6170;  // "cmap"

// Platform 0 is Unicode in each of its encodings; platform 3 is Windows, where 1 is the Unicode
// BMP and 10 full Unicode. Codes of other pairs, such as the Windows symbol encoding, are not
// Unicode and would give wrong text.
bool is_unicode_encoding(std::uint16_t platform, std::uint16_t encoding) {
  return platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
}

}  // namespace

TrueTypeResult<TrueTypeFont> TrueTypeFont::open(std::span<const std::uint8_t> data) {
  TrueTypeFont font(data);
  font_detail::ByteReader& reader = font.reader_;
  if (reader.remaining() < 12) return ttf_fail(TrueTypeFontError::io_error());
  reader.skip(4);  // version
  const std::uint16_t num_tables = *reader.u16();
  reader.skip(6);  // search range, entry selector, range shift
  // A record takes 16 bytes. A directory cut short just ends the loop, so the tables listed before
  // the cut stay usable.
  for (std::uint16_t i = 0; i < num_tables && reader.remaining() >= 16; ++i) {
    const std::uint32_t tag = *reader.u32();
    reader.skip(4);  // checksum
    const std::uint32_t offset = *reader.u32();
    const std::uint32_t length = *reader.u32();
    // A tag listed twice keeps its last entry. The offset is stored unchecked; the seek in
    // read_char2gid tests it.
    font.tables_[tag] = TableEntry{offset, length};
  }
  return font;
}

TrueTypeResult<Char2Gid> TrueTypeFont::read_char2gid() {
  auto table = tables_.find(kCmapTag);
  if (table == tables_.end()) return ttf_fail(TrueTypeFontError::cmap_not_found());
  const std::size_t table_start = table->second.offset;
  font_detail::ByteReader& reader = reader_;
  if (!reader.seek(table_start) || !reader.skip(2)) return ttf_fail(TrueTypeFontError::io_error());
  auto num_records = reader.u16();
  if (!num_records) return ttf_fail(TrueTypeFontError::io_error());

  struct Record {
    std::uint16_t platform, encoding;
    std::uint32_t offset;
  };
  // A record takes 8 bytes; checking them all at once guards both the reserve and the unchecked
  // reads below.
  if (reader.remaining() / 8 < *num_records) return ttf_fail(TrueTypeFontError::io_error());
  std::vector<Record> records;
  records.reserve(*num_records);
  // The whole list is copied out first, because following a record's offset moves the cursor away
  // from it.
  for (std::uint16_t i = 0; i < *num_records; ++i) {
    const std::uint16_t platform = *reader.u16();
    const std::uint16_t encoding = *reader.u16();
    records.push_back({platform, encoding, *reader.u32()});
  }

  Char2Gid char2gid;
  CodeBudget budget(kMaxCmapCodes);
  for (const Record& record : records) {
    if (!is_unicode_encoding(record.platform, record.encoding)) continue;
    if (budget.exhausted()) break;
    // Subtable offsets count from the start of the cmap table, not of the font data.
    if (!reader.seek(table_start + std::size_t{record.offset})) {
      return ttf_fail(TrueTypeFontError::io_error());
    }
    auto format = reader.u16();
    if (!format || !reader.skip(4)) return ttf_fail(TrueTypeFontError::io_error());
    // Needed before a parser runs: the share begins at zero, so without this the first subtable
    // would add nothing.
    budget.start_subtable();
    bool complete = true;
    switch (*format) {
      case 0:
        complete = parse_format_0(reader, char2gid, budget);
        break;
      case 2:
        complete = parse_format_2(reader, char2gid, budget);
        break;
      case 4:
        complete = parse_format_4(reader, char2gid, budget);
        break;
      default:
        break;  // other formats are not read
    }
    // One truncated Unicode subtable fails the whole read, and the pairs gathered from earlier
    // ones are dropped.
    if (!complete) return ttf_fail(TrueTypeFontError::io_error());
  }
  // Reached both when no record is a Unicode one and when the Unicode subtables have formats that
  // are not read.
  if (char2gid.empty()) return ttf_fail(TrueTypeFontError::cmap_not_found());
  return char2gid;
}

TrueTypeResult<UnicodeMap> TrueTypeFont::create_unicode_map() {
  auto char2gid = read_char2gid();
  if (!char2gid) return ttf_fail(std::move(char2gid).error());
  // Several codes may reach one glyph: visiting codes from the highest down lets the lowest
  // code supply the glyph's text, the same on every run.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(char2gid->begin(), char2gid->end());
  std::sort(pairs.begin(), pairs.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  UnicodeMap map;
  for (const auto& [code, glyph] : pairs) {
    // If codes 0x20 and 0xA0 share glyph 3, 0xA0 is added first and the plain space then replaces
    // it.
    if (font_detail::is_scalar_value(code)) map.add_cid2unichr(glyph, font_detail::utf8_of(code));
  }
  return map;
}

TrueTypeResult<UnicodeMap> create_unicode_map_from_ttf(std::span<const std::uint8_t> data) {
  auto font = TrueTypeFont::open(data);
  if (!font) return ttf_fail(std::move(font).error());
  // The font only views the data and ends with this call; the returned map owns its texts.
  return font->create_unicode_map();
}

}  // namespace kordune
