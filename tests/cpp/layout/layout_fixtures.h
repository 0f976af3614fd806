// Small builders shared by the layout tests.
#pragma once

#include <string>
#include <vector>

#include "core/layout/analysis/layout_arena.h"
#include "core/layout/types/character.h"

namespace kordune::testing {

inline LTChar make_char(const PlaneBox& box, std::string text) {
  return LTCharBuilder(box, std::move(text), "F1", box[3] - box[1]).build();
}

// The element texts of an arena line, joined as they are (no reordering).
inline std::string raw_line_text(const LayoutArena& arena, LineId id) {
  std::string out;
  for (const ArenaElem& elem : arena.lines[id].elements) {
    out += elem.kind == ArenaElemKind::Char ? arena.chars[elem.id].text : arena.annos[elem.id].text;
  }
  return out;
}

}  // namespace kordune::testing
