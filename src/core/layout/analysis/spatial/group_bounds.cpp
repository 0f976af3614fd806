#include "core/layout/analysis/spatial/group_bounds.h"

#include <algorithm>

#include "core/layout/analysis/spatial/float_order.h"

namespace kordune::spatial {
namespace {

constexpr double kUnitRoundoff = 0x1p-53;
// Covers, many times over, the rounding of the distance (a few roundings of the union area and
// of both areas) and of the bound itself; the absolute term covers underflow.
constexpr double kSlackFactor = 32 * kUnitRoundoff;
constexpr double kSlackFloor = 1e-300;

}  // namespace

std::int64_t group_pair_lower_bound(const Rect& group, double group_area, const NodeStats& node) {
  const Rect& b = node.bbox;
  const double gw = group.x1 - group.x0;
  const double gh = group.y1 - group.y0;
  // Every element under the node lies inside its box, so at least these gaps from the group.
  const double gap_x = std::max({0.0, b.x0 - group.x1, group.x0 - b.x1});
  const double gap_y = std::max({0.0, b.y0 - group.y1, group.y0 - b.y1});
  // For an element of width w and height h at gaps gx >= gap_x and gy >= gap_y, the union is
  // at least (gw + gx + w) wide when gx > 0 (else at least as wide as either box), likewise
  // tall; its area less both boxes' areas gives these terms.
  double bound = 0.0;
  if (gap_x > 0 && gap_y > 0) {
    bound = gw * (gap_y + node.min_h) + gap_x * (gh + gap_y + node.min_h) +
            node.min_w * (gh + gap_y);
  } else if (gap_x > 0) {
    bound = gap_x * std::max(gh, node.min_h);
  } else if (gap_y > 0) {
    bound = gap_y * std::max(gw, node.min_w);
  } else {
    // Overlapping boxes: the union holds the larger box, so at worst the smaller area is lost.
    bound = -std::min(group_area, node.max_area);
  }
  const double slack =
      kSlackFactor * (bbox_area(bbox_union(group, b)) + group_area + node.max_area) + kSlackFloor;
  return f64_total_key(bound - slack);
}

std::int64_t group_search_bound_ceiling(const Rect& group, double group_area,
                                        const NodeExtent& extent) {
  // calc_dist_lower_bound's steps in its order, each operand replaced by a value at least as
  // large: a node holding the group reaches at least as far as the group, has a smallest width
  // no larger than the group's and a largest area no smaller; a node under `extent` reaches at
  // least to its extremes, has a smallest width no larger than the largest one, and a largest
  // area no smaller than the smallest one.
  const double gap_x = std::max(
      std::max(group.x0, extent.max_x0) - std::min(group.x1, extent.min_x1), 0.0);
  const double gap_y = std::max(
      std::max(group.y0, extent.max_y0) - std::min(group.y1, extent.min_y1), 0.0);
  const double w = gap_x + std::max(group.x1 - group.x0, extent.max_w);
  const double h = gap_y + std::max(group.y1 - group.y0, extent.max_h);
  const double product = w * h;
  const double minus_group = product - group_area;
  const double geometric = minus_group - extent.min_area;
  return f64_total_key(std::max(geometric, std::max(-group_area, -extent.min_area)));
}

}  // namespace kordune::spatial
