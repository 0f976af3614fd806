// The connected groups of a page's edges, and the pairs the intersection sweep would test in
// each, found without testing them: a group whose edges cross as a huge grid costs no more to
// find than a lone line. Two edges are connected when the sweep tests them as a pair (the
// vertical edge active at the horizontal edge's y, its x0 within the horizontal edge's widened
// x range); a group is a chain of such pairs. Cells and tables never span two groups.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/layout/table/detail/sweep_events.h"
#include "core/layout/table/intersections.h"

namespace kordune::table::detail {

struct EdgeGroups {
  std::vector<std::uint32_t> v_group;  // the group of each vertical edge of the store
  std::vector<std::uint32_t> h_group;  // the group of each horizontal edge
  std::vector<std::uint64_t> tests;    // per group, the pairs the sweep would test
};

// Groups numbered in the order of their first edge (vertical edges first, then horizontal
// ones, each in store order). Vertical edges that cannot meet anything (can_meet) stay alone.
EdgeGroups group_edges(const EdgeStore& store, std::span<const Event> events, double x_tol,
                       double y_tol);

// Which groups the sweep may take: the smallest first (by tests; on equal tests, the lower
// number first) as long as the tests taken add up to at most `budget`. A group over the budget
// by itself is never taken, and it keeps no smaller group out.
std::vector<bool> groups_within(std::span<const std::uint64_t> tests, std::uint64_t budget);

}  // namespace kordune::table::detail
