// The table finder's characters and edges from one page's drawing records (an ArenaPage that the
// table collector recorded): coordinates turned top-down, objects clipped to the caller's page
// area when it differs from the media box, lines, rectangles and curves turned into edges,
// figures descended into and images ignored.
#pragma once

#include <optional>
#include <vector>

#include "core/arena/arena_records.h"
#include "core/layout/table/table_objects.h"
#include "core/layout/table/table_settings.h"

namespace kordune::table {

struct TableObjects {
  std::vector<CharObj> chars;  // in record order, figures' contents in place of the figure
  std::vector<EdgeObj> edges;  // likewise
};

// The page's characters and edges in top-down page space. The records and their interned texts
// stay in the arena: the characters hold its string keys. Never fails.
TableObjects collect_table_objects_from_arena(const ArenaPage& page,
                                              const PageGeometry& geometry);

// The per-record step: appends what `item` gives (for a figure, what its contents give, depth
// first) to `out`. `crop` is the box objects are clipped to, when there is one.
void visit_item(const ArenaItem& item, const PageGeometry& geometry,
                const std::optional<BBox>& crop, TableObjects& out);

// The character of a glyph record, or nothing when the crop box leaves none of it.
std::optional<CharObj> arena_char_to_charobj(const ArenaChar& record,
                                             const PageGeometry& geometry,
                                             const std::optional<BBox>& crop);

// Each of the four pairs differs by less than 1e-6 (a NaN never does).
bool rects_equal(const BBox& a, const Rect& b);

// mediabox.y1 - mediabox.y0.
double page_height(const PageGeometry& geometry);
// (mediabox.x0, mediabox.y0).
Point mb_offsets(const PageGeometry& geometry);
// A box of page space (y up, origin at the media box's corner) in top-down page space.
BBox to_top_left_bbox(double x0, double y0, double x1, double y1, const PageGeometry& geometry);

// The edge cut to its overlap with `crop` (orientation and type kept), or nothing when they
// do not overlap.
std::optional<EdgeObj> clip_edge_to_bbox(const EdgeObj& edge, const BBox& crop);

}  // namespace kordune::table
