// Owned copies of what a page arena holds: the texts and colours that layout objects keep after
// the arena is reset.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/arena/arena_records.h"
#include "core/arena/page_arena.h"
#include "core/layout/types/color_components.h"
#include "core/result.h"

namespace kordune {

inline Result<std::string> owned_text(const ArenaContext& arena, StringId id) {
  return std::string(KD_TRY(arena.lookup_text(id)));
}

// Absent for kNoString.
inline Result<std::optional<std::string>> optional_text(const ArenaContext& arena, StringId id) {
  if (id == kNoString) return std::optional<std::string>();
  return std::optional<std::string>(KD_TRY(owned_text(arena, id)));
}

inline Result<ColorComponents> owned_color(const ArenaContext& arena, ColorId id) {
  const std::span<const double> components = KD_TRY(arena.lookup_color(id));
  return ColorComponents(components.begin(), components.end());
}

}  // namespace kordune
