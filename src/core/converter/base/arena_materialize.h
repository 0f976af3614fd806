// Materialisation: drawing records (core/arena/arena_records.h) turned into the owned layout
// objects of core/layout/types. Every string, colour and dash is copied or shared out of the
// arena, so the objects stay valid after the arena is reset.
#pragma once

#include <vector>

#include "core/arena/arena_records.h"
#include "core/arena/page_arena.h"
#include "core/layout/types/item.h"
#include "core/result.h"

namespace kordune {

// One record as a layout item; a figure with its children. Fails only for a key the arena did
// not issue (never for records a device of this arena made this page).
Result<LTItem> materialize_item(const ArenaItem& item, const ArenaContext& arena);

// A page of records as an LTPage holding the materialised items in order.
Result<LTPage> materialize(const ArenaPage& page, const ArenaContext& arena);

// A page of records as the layout analysis takes it in: the page without items, its direct
// characters in order and its other items in order (the split the analysis makes first).
struct MaterializedParts {
  LTPage page;
  std::vector<LTChar> chars;
  std::vector<LTItem> others;
};
Result<MaterializedParts> materialize_parts(const ArenaPage& page, const ArenaContext& arena);

}  // namespace kordune
