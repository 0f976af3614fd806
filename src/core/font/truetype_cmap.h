// Readers of the cmap subtable formats 0, 2 and 4. Each adds (code, glyph) pairs to a map, a
// later pair for a code replacing an earlier one, and fails only when a read runs past the end
// of the data. A shared budget bounds the codes one cmap table may produce, so that overlapping
// or repeated subtables cannot make work out of proportion to the font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "core/font/detail/byte_reader.h"

namespace kordune {

using Char2Gid = std::unordered_map<std::uint32_t, std::uint32_t>;

// One subtable yields at most kMaxSubtableCodes codes, a whole cmap table kMaxCmapCodes.
inline constexpr std::size_t kMaxSubtableCodes = 65536;
inline constexpr std::size_t kMaxCmapCodes = 4 * kMaxSubtableCodes;

class CodeBudget {
 public:
  explicit CodeBudget(std::size_t total) : left_(total) {}
  // Opens a subtable's share: at most kMaxSubtableCodes of what is left.
  void start_subtable() { subtable_left_ = left_ < kMaxSubtableCodes ? left_ : kMaxSubtableCodes; }
  // Takes one code; false once the subtable's share is used up.
  bool take() {
    if (subtable_left_ == 0) return false;
    --subtable_left_;
    --left_;
    return true;
  }
  bool exhausted() const { return left_ == 0; }

 private:
  std::size_t left_;
  std::size_t subtable_left_ = 0;
};

// Each reader starts with the cursor just after the subtable's 6-byte header (format, length,
// language) and returns false when the data ends inside the subtable.
bool parse_format_0(font_detail::ByteReader& reader, Char2Gid& char2gid, CodeBudget& budget);
bool parse_format_2(font_detail::ByteReader& reader, Char2Gid& char2gid, CodeBudget& budget);
bool parse_format_4(font_detail::ByteReader& reader, Char2Gid& char2gid, CodeBudget& budget);

}  // namespace kordune
