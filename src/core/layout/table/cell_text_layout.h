// The text of one table cell in layout mode: the cell's box as a fixed-pitch grid (7.25 units
// per column, 13 per row), every word at its nearest column, every line at its nearest row,
// blank rows and row ends filled with spaces, and rows added up to the box's height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/arena/arena_lookup.h"
#include "core/layout/table/table_objects.h"
#include "core/layout/table/table_settings.h"
#include "core/layout/table/words.h"

namespace kordune::table {

// The bytes of layout text still allowed on one page. A huge cell box asks for up to 2^63
// spaces; once the budget is spent, text stops and `exceeded` is set.
struct LayoutTextBudget {
  std::size_t bytes_left = std::size_t{64} << 20;
  bool exceeded = false;
};

// The grid text of the characters at `ids` in the cell box; empty without characters or
// words. Empty as well once `budget` is exceeded.
std::string extract_text_from_char_ids_layout(std::span<const CharObj> chars,
                                              std::span<const std::size_t> ids,
                                              const TextSettings& settings, const BBox& cell,
                                              const ArenaLookup& arena, LayoutTextBudget& budget);
std::string extract_text_from_char_ids_layout(std::span<const CharObj> chars,
                                              std::span<const std::size_t> ids,
                                              const TextSettings& settings, const BBox& cell,
                                              const ArenaLookup& arena);

std::string extract_text_layout_refs(std::span<const CharRef> chars, const TextSettings& settings,
                                     const BBox& cell, const ArenaLookup& arena,
                                     LayoutTextBudget& budget);

// The side of the box where `dir` starts: top, bottom, x0 or x1 for Ttb, Btt, Ltr and Rtl.
double bbox_origin(const BBox& box, TextDir dir);
// The same side of a word.
double word_position(const WordObj& word, TextDir dir);

// round(value), halves away from zero, as a signed 64-bit integer: saturating, NaN gives 0.
std::int64_t round_to_int64(double value);

}  // namespace kordune::table
