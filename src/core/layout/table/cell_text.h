// The plain text of one table cell: its words grouped into lines along the line direction,
// ordered along the character direction, lines holding right-to-left script put into reading
// order, words joined by spaces and lines by newlines (lines running vertically become rows).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/layout/table/table_objects.h"
#include "core/layout/table/table_settings.h"
#include "core/layout/table/words.h"

namespace kordune::table {

using CharId = std::size_t;  // index into the page's character list

enum class WordBidiClass { Rtl, Ltr, Neutral };

// The text of the characters at `ids` (each smaller than chars.size()), in the order given.
std::string extract_text_from_char_ids(std::span<const CharObj> chars, std::span<const CharId> ids,
                                       const TextSettings& settings, const ArenaLookup& arena);
std::string extract_text_refs(std::span<const CharRef> chars, const TextSettings& settings,
                              const ArenaLookup& arena);

// True when a code point lies in one of the right-to-left script ranges (Hebrew, Arabic and
// their supplements and presentation forms, Rumi numerals, Arabic mathematical symbols).
bool contains_rtl_script(std::string_view text);

// Rtl for right-to-left script, else Ltr when any letter is Alphabetic, else Neutral.
WordBidiClass word_bidi_class(std::string_view text);

// The words of one line in right-to-left reading order: runs of one class, right-to-left
// runs reversed inside, and the order of the runs reversed.
std::vector<const WordObj*> reorder_visual_words_for_rtl_line(
    std::span<const WordObj* const> words);

// Line texts joined into the cell text; lines along Ltr or Rtl are columns, read row by row.
std::string textmap_to_string(std::vector<std::string> lines, TextDir line_dir, TextDir char_dir);

}  // namespace kordune::table
