// Bounds for the two searches that pair a new group with the other elements of the dynamic tree
// (group_search.h). Both need tame geometry: finite coordinates, no box with x0 > x1 or
// y0 > y1, and sums and products of coordinates that stay finite. Under those conditions every
// step below is monotone in its operands, which is what makes the bounds hold for the rounded
// values the queue compares, not only for exact ones.
#pragma once

#include <cstdint>

#include "core/layout/analysis/spatial/dynamic_spatial_tree.h"
#include "core/layout/analysis/spatial/node_stats.h"
#include "core/utils/geometry.h"

namespace kordune::spatial {

// A lower bound of dist_key_from_geom(group, group_area, e, area of e) for every element e under
// a node with statistics `node`. Unlike calc_dist_lower_bound it follows the group's own box:
// an element a gap g to the side of a group of height h costs at least g × h, however large the
// group, so far elements are not paired with a large group. A small slack covers the rounding
// of the distance.
std::int64_t group_pair_lower_bound(const Rect& group, double group_area, const NodeStats& node);

// An upper bound of calc_dist_lower_bound(a, b) over every node a that holds the group (whose
// area is `group_area`) and every node b under a node with extent `extent`: the largest bound
// any search entry of the group can get in that subtree.
std::int64_t group_search_bound_ceiling(const Rect& group, double group_area,
                                        const NodeExtent& extent);

}  // namespace kordune::spatial
