// Characters to lines: the pass that walks a container's characters in item order and groups
// neighbours on one baseline (or, when asked, in one column) into line records, inserting word
// spaces and a line end.
#pragma once

#include <vector>

#include "core/layout/analysis/layout_arena.h"
#include "core/layout/la_params.h"

namespace kordune {

// Groups every character of `arena.chars` into lines and returns the ids of all lines made, in
// creation (id) order. Every character lands in exactly one line, in item order; every line
// ends with a "\n" annotation.
std::vector<LineId> group_objects_arena(const LAParams& params, LayoutArena& arena);

// Adds one character to an open horizontal line: a " " annotation first when the gap from the
// last character is wider than word_margin × max(width, height) of this one.
void add_char_to_horizontal_line_arena(std::vector<LTAnno>& annos, ArenaTextLine& line,
                                       const LTChar& c, CharId id, double word_margin);
// The same for a vertical line, measuring the gap downwards from the last character.
void add_char_to_vertical_line_arena(std::vector<LTAnno>& annos, ArenaTextLine& line,
                                     const LTChar& c, CharId id, double word_margin);

// Closes a line: appends a "\n" annotation.
void analyze_line(std::vector<LTAnno>& annos, std::vector<ArenaTextLine>& lines, LineId id);

}  // namespace kordune
