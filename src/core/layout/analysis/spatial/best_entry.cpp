/*
 * Makes the queue's entries and computes the distance keys that order them. A frontier entry takes
 * the least distance and ids its pairs could have, so that it surfaces before them and can be
 * opened in time. Both entry types are folded into one BestEntry layout and unfolded again after
 * they leave the queue. Exact distances and lower bounds pass through the same integer key, which
 * makes them directly comparable.
 */
#include "core/layout/analysis/spatial/best_entry.h"

#include <algorithm>
#include <cmath>

#include "core/layout/analysis/spatial/float_order.h"
#include "core/layout/types/component.h"

namespace kordune::spatial {

std::optional<FrontierEntry> FrontierEntry::new_initial(std::int64_t lb_dist, const NodeStats& a,
                                                        const NodeStats& b, std::uint32_t node_a,
                                                        std::uint32_t node_b) {
  FrontierEntry entry;
  entry.mode = PairMode::kInitialIJ;
  entry.lb_dist = lb_dist;
  entry.node_a = node_a;
  entry.node_b = node_b;
  // Picks the least id pair the nodes can yield. One node holding ids 3, 7 and 9 gives (3, 7); two
  // nodes with least ids 5 and 2 give (2, 5). The sentinel is tested before the cast, so it is
  // never packed as an id.
  if (node_a == node_b) {
    if (a.second_min_py_id == kNoId) return std::nullopt;
    entry.lb_id1 = static_cast<std::uint32_t>(a.min_py_id);
    entry.lb_id2 = static_cast<std::uint32_t>(a.second_min_py_id);
  } else {
    entry.lb_id1 = static_cast<std::uint32_t>(std::min(a.min_py_id, b.min_py_id));
    entry.lb_id2 = static_cast<std::uint32_t>(std::max(a.min_py_id, b.min_py_id));
  }
  return entry;
}

FrontierEntry FrontierEntry::new_group_other(std::int64_t lb_dist, std::uint32_t group_id,
                                             std::uint32_t group_idx, const NodeStats& b,
                                             std::uint32_t node_a, std::uint32_t node_b) {
  // Filled by position, so the values must follow the member order of FrontierEntry; `set_aside`
  // keeps its default of false.
  return FrontierEntry{PairMode::kGroupOther, group_idx, lb_dist,
                       group_id,              static_cast<std::uint32_t>(b.min_py_id),
                       node_a,                node_b};
}

FrontierEntry FrontierEntry::new_group_older(std::int64_t lb_dist, std::uint32_t group_id,
                                             std::uint32_t group_idx, std::uint32_t node) {
  return FrontierEntry{PairMode::kGroupOlder, group_idx, lb_dist, group_id, 0, node, node};
}

FrontierEntry FrontierEntry::new_other_check(std::int64_t dist, std::uint32_t old_id,
                                             std::uint32_t old_idx, std::uint32_t young_id,
                                             std::uint32_t young_idx) {
  return FrontierEntry{PairMode::kOtherCheck, old_idx,   dist,     old_id,
                       young_id,              young_idx, young_idx};
}

namespace {

// Comparing the words compares id1, then id2, then kind. Ids 3 and 5 give a high half of 3 and a
// low half of 10 for a frontier, 11 for a pair. An id2 of 2^31 or more would spill into id1.
std::uint64_t pack_tie(std::uint32_t id1, std::uint32_t id2, EntryKind kind) {
  return (std::uint64_t{id1} << 32) | (std::uint64_t{id2} << 1) |
         static_cast<std::uint64_t>(kind);
}

}  // namespace

BestEntry::BestEntry(const GroupHeapEntry& pair)
    : dist_(pair.dist),
      tie_(pack_tie(pair.id1, pair.id2, EntryKind::kPair)),
      first_(pair.elem1_idx),
      second_(pair.elem2_idx),
      skip_isany_(pair.skip_isany) {}

BestEntry::BestEntry(const FrontierEntry& frontier)
    : dist_(frontier.lb_dist),
      tie_(pack_tie(frontier.lb_id1, frontier.lb_id2, EntryKind::kFrontier)),
      first_(frontier.node_a),
      second_(frontier.node_b),
      group_idx_(frontier.group_idx),
      mode_(frontier.mode),
      skip_isany_(frontier.set_aside) {}

// The kind is not checked here: callers look at kind() first, since the slots mean different
// things for a frontier.
GroupHeapEntry BestEntry::pair() const {
  return GroupHeapEntry{dist_, id1(), id2(), first_, second_, skip_isany_};
}

FrontierEntry BestEntry::frontier() const {
  return FrontierEntry{mode_, group_idx_, dist_, id1(), id2(), first_, second_, skip_isany_};
}

// Two 2 × 2 boxes, at x 0 to 2 and 3 to 5 on the same y, have a 5 × 2 union: 10 - 4 - 4 = 2.
// Swapping the arguments can change the rounding, and with it the key.
std::int64_t dist_key_from_geom(const Rect& a, double area_a, const Rect& b, double area_b) {
  const double x0 = min_ignoring_nan(a.x0, b.x0);
  const double y0 = min_ignoring_nan(a.y0, b.y0);
  const double x1 = max_ignoring_nan(a.x1, b.x1);
  const double y1 = max_ignoring_nan(a.y1, b.y1);
  const double dist = std::fma(x1 - x0, y1 - y0, -area_a) - area_b;
  return f64_total_key(dist);
}

std::int64_t calc_dist_lower_bound(const NodeStats& a, const NodeStats& b) {
  // Zero when the boxes overlap or are the same node. With x ranges 0 to 10 and 14 to 20, the gap
  // is 4; least widths 2 and 3 then make any union at least 4 + 3 = 7 wide.
  const double gap_x = max_ignoring_nan(
      max_ignoring_nan(a.bbox.x0, b.bbox.x0) - min_ignoring_nan(a.bbox.x1, b.bbox.x1), 0.0);
  const double gap_y = max_ignoring_nan(
      max_ignoring_nan(a.bbox.y0, b.bbox.y0) - min_ignoring_nan(a.bbox.y1, b.bbox.y1), 0.0);
  const double w_lb = gap_x + max_ignoring_nan(a.min_w, b.min_w);
  const double h_lb = gap_y + max_ignoring_nan(a.min_h, b.min_h);
  // Separate roundings on purpose: the bound must not be contracted into a fused step.
  const double product = w_lb * h_lb;
  const double minus_a = product - a.max_area;
  const double geometric_lb = minus_a - b.max_area;
  // A union is no smaller than its larger box, so the distance can't fall below minus the smaller
  // area. For a product of 6 and greatest areas 10 and 4, this lifts -8 to -4.
  const double clamped =
      max_ignoring_nan(geometric_lb, -min_ignoring_nan(a.max_area, b.max_area));
  return f64_total_key(clamped);
}

}  // namespace kordune::spatial
