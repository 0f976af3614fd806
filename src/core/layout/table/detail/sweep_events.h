// The events of the intersection sweep over y, shared by the pass that groups the edges and
// the pass that finds their intersections, so that both see the edges in one order.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/layout/table/intersections.h"

namespace kordune::table::detail {

enum class EventKind : std::uint8_t { AddV = 0, QueryH = 1, RemoveV = 2 };

struct Event {
  double y;
  std::uint32_t idx;  // into the store's vertical or horizontal edges
  EventKind kind;
};

// Ascending by y; at one y adds before queries before removes; then by the edge's x0, top and
// index. Events whose y is NaN are left out.
std::vector<Event> sorted_events(const EdgeStore& store, double y_tol);

// Whether a vertical edge can meet any horizontal edge: it is added (top - y_tol is a number)
// no later than it is removed, and its top and bottom are numbers. Other vertical edges take
// no part in the sweep.
bool can_meet(const EdgeObj& v, double y_tol);

// The sweep needs a finite x range over the vertical edges and a finite bucket width over it;
// without them the page has no intersections.
bool has_sweep_width(std::span<const EdgeObj> v, double x_tol);

// The ids [first, second) of the vertical edges (sorted by x0, NaN last) whose x0 lies within
// the horizontal edge widened by x_tol; empty when the widened range is not a number.
std::pair<std::size_t, std::size_t> v_range(std::span<const EdgeObj> v, const EdgeObj& h,
                                            double x_tol);

}  // namespace kordune::table::detail
