/*
 * Decodes the bodies of three cmap subtable layouts into code-to-glyph pairs in a map the caller
 * shares between them. The caller places the reader after the subtable header and opens the
 * subtable's budget share; a parser then takes one unit before each pair it stores. A spent budget
 * ends a parser with success, whereas data that ends early gives false; either way the pairs
 * already stored stay in the map.
 */
#include "core/font/truetype_cmap.h"

#include <array>
#include <optional>
#include <vector>

namespace kordune {
namespace {

using font_detail::ByteReader;

// The glyph a glyph-array value stands for: 0 stays 0 (missing glyph), others get the delta.
std::uint32_t glyph_from_array_value(std::uint16_t value, std::int16_t delta) {
  if (value == 0) return 0;
  // The sum wraps modulo 65536: value 5 with delta -10 gives glyph 65531.
  return static_cast<std::uint16_t>(value + delta);
}

std::optional<std::uint16_t> u16_at(ByteReader& reader, std::size_t pos) {
  if (!reader.seek(pos)) return std::nullopt;
  return reader.u16();
}

bool read_u16_array(ByteReader& reader, std::size_t count, std::vector<std::uint16_t>& out) {
  // Tested before the resize, so a count larger than the data allocates nothing, and the unchecked
  // reads below cannot run out.
  if (reader.remaining() / 2 < count) return false;
  out.resize(count);
  for (auto& value : out) value = *reader.u16();
  return true;
}

}  // namespace

bool parse_format_0(ByteReader& reader, Char2Gid& char2gid, CodeBudget& budget) {
  auto glyphs = reader.bytes(256);
  if (!glyphs) return false;
  for (std::uint32_t code = 0; code < 256; ++code) {
    if (!budget.take()) break;
    char2gid[code] = (*glyphs)[code];
  }
  return true;
}

bool parse_format_2(ByteReader& reader, Char2Gid& char2gid, CodeBudget& budget) {
  std::vector<std::uint16_t> keys;
  if (!read_u16_array(reader, 256, keys)) return false;
  // Subheader index -> the high byte it serves (the last high byte naming it wins).
  std::array<std::uint16_t, 8192> first_byte{};
  std::uint16_t largest_key = 0;
  for (std::uint16_t high = 0; high < 256; ++high) {
    if (keys[high] == 0) continue;
    // A key is the byte offset of an 8-byte subheader, so key 16 names subheader 2. The largest
    // key, 65535, gives 8191, the last slot of the array.
    first_byte[keys[high] / 8] = high;
    if (keys[high] > largest_key) largest_key = keys[high];
  }
  const std::size_t subheaders_start = reader.pos();
  const std::size_t subheader_count = largest_key / 8 + 1;
  if (!reader.skip(subheader_count * 8)) return false;

  for (std::size_t k = 0; k < subheader_count; ++k) {
    // The glyph reads move the cursor, so each subheader is reached by position. The skip above
    // covered them all, hence the unchecked reads.
    reader.seek(subheaders_start + 8 * k);
    const std::uint16_t first_code = *reader.u16();
    const std::uint16_t entry_count = *reader.u16();
    const std::int16_t id_delta = *reader.i16();
    const std::size_t range_offset_pos = reader.pos();
    const std::uint16_t id_range_offset = *reader.u16();
    // The offset counts from its own field: a field at 100 holding 20 puts the first glyph at 120.
    const std::size_t glyphs_start = range_offset_pos + id_range_offset;
    // High byte 0x81 with first code 0x40 gives base 0x8140.
    const std::uint32_t base = std::uint32_t{first_byte[k]} * 256 + first_code;
    for (std::uint32_t j = 0; j < entry_count; ++j) {
      if (!budget.take()) return true;
      auto value = u16_at(reader, glyphs_start + 2 * std::size_t{j});
      if (!value) return false;
      char2gid[base + j] = glyph_from_array_value(*value, id_delta);
    }
  }
  return true;
}

bool parse_format_4(ByteReader& reader, Char2Gid& char2gid, CodeBudget& budget) {
  auto seg_count_x2 = reader.u16();
  if (!seg_count_x2 || !reader.skip(6)) return false;  // search range, entry selector, shift
  const std::size_t seg_count = *seg_count_x2 / 2;
  std::vector<std::uint16_t> end_codes, start_codes, deltas, range_offsets;
  // The two skipped bytes are the padding word between the end codes and the start codes.
  if (!read_u16_array(reader, seg_count, end_codes) || !reader.skip(2) ||
      !read_u16_array(reader, seg_count, start_codes) ||
      !read_u16_array(reader, seg_count, deltas)) {
    return false;
  }
  const std::size_t range_offsets_start = reader.pos();
  if (!read_u16_array(reader, seg_count, range_offsets)) return false;

  for (std::size_t i = 0; i < seg_count; ++i) {
    const auto delta = static_cast<std::int16_t>(deltas[i]);
    const std::size_t entry_pos = range_offsets_start + 2 * i;
    // The 32-bit counter can pass an end code of 0xFFFF; a 16-bit one would wrap and never finish
    // by itself. A start above the end yields no codes.
    for (std::uint32_t c = start_codes[i]; c <= end_codes[i]; ++c) {
      if (!budget.take()) return true;
      if (range_offsets[i] == 0) {
        // Without a range offset the glyph comes from the code itself: code 65 with delta -29
        // gives glyph 36.
        char2gid[c] = static_cast<std::uint16_t>(c + delta);
        continue;
      }
      // An offset field at 200 holding 16, with start code 0x30, puts the glyph of code 0x32 at
      // 200 + 16 + 4 = 220.
      auto value = u16_at(reader, entry_pos + range_offsets[i] + 2 * (c - start_codes[i]));
      if (!value) return false;
      char2gid[c] = glyph_from_array_value(*value, delta);
    }
  }
  return true;
}

}  // namespace kordune
