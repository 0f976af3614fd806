/*
 * Summarises boxes for the spatial trees: one element yields a summary of itself, and merging
 * combines two summaries field by field, so a list reduces to one summary by repeated merging.
 */
#include "core/layout/analysis/spatial/node_stats.h"

#include <algorithm>
#include <array>

#include "core/layout/analysis/spatial/float_order.h"
#include "core/layout/types/component.h"

namespace kordune::spatial {

NodeStats NodeStats::from_bbox_and_id(const Rect& bbox, std::uint64_t id) {
  const double w = bbox.x1 - bbox.x0;
  const double h = bbox.y1 - bbox.y0;
  return NodeStats{bbox, w, h, h * w, id, kNoId};
}

NodeStats NodeStats::merge(const NodeStats& a, const NodeStats& b) {
  // Each side brings its two smallest ids, so the two smallest of the union are among these four.
  // kNoId is the largest value and sorts last: {7, kNoId} with {3, kNoId} gives 3 and 7.
  std::array<std::uint64_t, 4> ids{a.min_py_id, a.second_min_py_id, b.min_py_id,
                                   b.second_min_py_id};
  std::sort(ids.begin(), ids.end());
  return NodeStats{bbox_union(a.bbox, b.bbox),
                   min_ignoring_nan(a.min_w, b.min_w),
                   min_ignoring_nan(a.min_h, b.min_h),
                   max_ignoring_nan(a.max_area, b.max_area),
                   ids[0],
                   ids[1]};
}

Rect bbox_union(const Rect& a, const Rect& b) {
  return Rect{min_ignoring_nan(a.x0, b.x0), min_ignoring_nan(a.y0, b.y0),
              max_ignoring_nan(a.x1, b.x1), max_ignoring_nan(a.y1, b.y1)};
}

double bbox_area(const Rect& box) { return (box.x1 - box.x0) * (box.y1 - box.y0); }

double bbox_expand_area(const Rect& current, const Rect& added) {
  // A 2 by 2 box at the origin joined by (3, 0, 4, 1) becomes 4 by 2, so the growth is 8 - 4 = 4.
  const double grown = bbox_area(bbox_union(current, added));
  const double before = bbox_area(current);
  return grown - before;
}

NodeStats stats_of_elements(std::span<const BBoxId> elements,
                            std::span<const std::uint32_t> indices) {
  const BBoxId& first = elements[indices.front()];
  // Seeded from a real element because a default NodeStats has zero minimums, which would win
  // against every positive width and height.
  NodeStats stats = NodeStats::from_bbox_and_id(first.bbox, first.id);
  for (std::size_t k = 1; k < indices.size(); ++k) {
    const BBoxId& next = elements[indices[k]];
    stats = NodeStats::merge(stats, NodeStats::from_bbox_and_id(next.bbox, next.id));
  }
  return stats;
}

}  // namespace kordune::spatial
