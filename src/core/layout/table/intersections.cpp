#include "core/layout/table/intersections.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout/table/detail/edge_groups.h"
#include "core/layout/table/detail/float_order.h"
#include "core/layout/table/detail/id_set.h"
#include "core/layout/table/detail/sweep_events.h"
#include "core/utils/stop_flag.h"

namespace kordune::table {

IntersectionIdx IntersectionMap::pairs(const Vertex& vertex) const {
  return {std::span(v_).subspan(vertex.first, vertex.count),
          std::span(h_).subspan(vertex.first, vertex.count)};
}

namespace {

struct Pair {
  VEdgeId v;
  HEdgeId h;
};

}  // namespace

class IntersectionMapBuilder {
 public:
  // Groups the pairs by vertex (value order of x, then y) and orders each vertex's pairs.
  static IntersectionMap build(const EdgeStore& store, std::vector<Pair> pairs) {
    auto x_of = [&](const Pair& p) { return store.v[p.v].x0; };
    auto y_of = [&](const Pair& p) { return store.h[p.h].top; };
    std::sort(pairs.begin(), pairs.end(), [&](const Pair& a, const Pair& b) {
      if (x_of(a) != x_of(b)) return x_of(a) < x_of(b);
      if (y_of(a) != y_of(b)) return y_of(a) < y_of(b);
      if (a.v != b.v) return a.v < b.v;
      return a.h < b.h;
    });
    IntersectionMap map;
    map.v_.reserve(pairs.size());
    map.h_.reserve(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const bool same_vertex = k > 0 && x_of(pairs[k]) == x_of(pairs[k - 1]) &&
                               y_of(pairs[k]) == y_of(pairs[k - 1]);
      if (!same_vertex) {
        map.vertices_.push_back({x_of(pairs[k]), y_of(pairs[k]), static_cast<std::uint32_t>(k), 0});
      }
      ++map.vertices_.back().count;
      map.v_.push_back(pairs[k].v);
      map.h_.push_back(pairs[k].h);
    }
    return map;
  }
};

Intersections edges_to_intersections(std::span<const EdgeObj> edges, double x_tol, double y_tol,
                                     const TableLimits& limits) {
  Intersections result;
  EdgeStore& store = result.store;
  for (const EdgeObj& edge : edges) {
    if (edge.orientation == Orientation::Vertical) store.v.push_back(edge);
    if (edge.orientation == Orientation::Horizontal) store.h.push_back(edge);
  }
  auto by = [](auto first, auto second) {
    return [=](const EdgeObj& a, const EdgeObj& b) {
      if (int c = detail::compare_nan_last(a.*first, b.*first); c != 0) return c < 0;
      return detail::less_nan_last(a.*second, b.*second);
    };
  };
  std::stable_sort(store.v.begin(), store.v.end(), by(&EdgeObj::x0, &EdgeObj::top));
  std::stable_sort(store.h.begin(), store.h.end(), by(&EdgeObj::top, &EdgeObj::x0));

  // Ids are 32-bit; a page beyond that is far past every budget anyway.
  constexpr std::size_t kMaxEdges = std::numeric_limits<std::uint32_t>::max();
  if (store.v.size() >= kMaxEdges || store.h.size() >= kMaxEdges) {
    result.exceeded = TableBudget::IntersectionTests;
    return result;
  }
  if (store.h.empty() || !detail::has_sweep_width(store.v, x_tol)) return result;

  // Groups whose edges would take more tests than the budget are left out of the sweep; the
  // other groups meet exactly as they would on a page of their own.
  const std::vector<detail::Event> events = detail::sorted_events(store, y_tol);
  const detail::EdgeGroups groups = detail::group_edges(store, events, x_tol, y_tol);
  const std::vector<bool> swept = detail::groups_within(groups.tests, limits.max_intersection_tests);
  if (std::find(swept.begin(), swept.end(), false) != swept.end()) {
    result.exceeded = TableBudget::IntersectionTests;
  }

  // The active vertical edges by id: a query's x range is one id range, the ids being sorted
  // by x0.
  detail::IdSet active(store.v.size());
  std::vector<Pair> pairs;
  StopPoll stop;
  for (const detail::Event& event : events) {
    if (stop.step()) {
      // Told to stop: the page meets nothing, as past the budget.
      result.exceeded = TableBudget::IntersectionTests;
      return result;
    }
    if (event.kind == detail::EventKind::AddV) {
      if (swept[groups.v_group[event.idx]] && detail::can_meet(store.v[event.idx], y_tol)) {
        active.insert(event.idx);
      }
      continue;
    }
    if (event.kind == detail::EventKind::RemoveV) {
      active.erase(event.idx);
      continue;
    }
    if (!swept[groups.h_group[event.idx]]) continue;
    const EdgeObj& h = store.h[event.idx];
    const auto [lo, hi] = detail::v_range(store.v, h, x_tol);
    const double upper = h.top + y_tol;
    const double lower = h.top - y_tol;
    for (std::size_t i = active.next(lo); i < hi && !stop.step(); i = active.next(i + 1)) {
      const EdgeObj& v = store.v[i];
      if (!(v.bottom >= lower)) {
        // Later queries lie no higher, so this edge can meet none of them.
        active.erase(i);
      } else if (v.top <= upper) {
        pairs.push_back({static_cast<VEdgeId>(i), event.idx});
      }
    }
  }
  result.map = IntersectionMapBuilder::build(store, std::move(pairs));
  return result;
}

}  // namespace kordune::table
