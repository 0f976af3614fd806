// Lines to boxes: the pass that puts every non-empty line into exactly one text box together
// with the lines aligned with it (same height, and a shared left edge, right edge or centre,
// within line_margin × height), pulling in whole boxes through any aligned member.
#pragma once

#include <span>
#include <vector>

#include "core/layout/analysis/layout_arena.h"
#include "core/layout/la_params.h"

namespace kordune {

// Groups the given lines into boxes stored in `arena.boxes` and returns their ids in output
// order: by the earliest of each box's lines in `line_ids`. A box lists its lines in member
// order (the line that made it first) and has that line's kind. Work stays near linear even
// when many lines overlap at one spot: the neighbour index (line_neighbour_index.h) reports
// only the neighbours that change a box, box labels come from a union-find, and member lists
// are spliced.
std::vector<BoxId> group_textlines_arena(const LAParams& params, LayoutArena& arena,
                                         std::span<const LineId> line_ids);

// The neighbour test, with `tolerance` the d of line a: both lines of one kind, heights
// (widths, for vertical lines) within d, and left edges, right edges or centres within d
// (bottom, top or centre for vertical lines). Inclusive; a negative d never holds.
bool arena_lines_aligned(const LayoutArena& arena, LineId a, LineId b, double tolerance);

}  // namespace kordune
