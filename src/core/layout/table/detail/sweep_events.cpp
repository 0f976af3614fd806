#include "core/layout/table/detail/sweep_events.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/layout/table/detail/float_order.h"

namespace kordune::table::detail {

std::vector<Event> sorted_events(const EdgeStore& store, double y_tol) {
  std::vector<Event> events;
  events.reserve(2 * store.v.size() + store.h.size());
  // A NaN event would sort after every query that can hit: an add there never matters, a
  // remove never happens, a query with a NaN top meets nothing.
  for (std::uint32_t i = 0; i < store.v.size(); ++i) {
    const double add = store.v[i].top - y_tol;
    const double remove = store.v[i].bottom + y_tol;
    if (!std::isnan(add)) events.push_back({add, i, EventKind::AddV});
    if (!std::isnan(remove)) events.push_back({remove, i, EventKind::RemoveV});
  }
  for (std::uint32_t j = 0; j < store.h.size(); ++j) {
    if (!std::isnan(store.h[j].top)) events.push_back({store.h[j].top, j, EventKind::QueryH});
  }
  auto edge_of = [&](const Event& e) -> const EdgeObj& {
    return e.kind == EventKind::QueryH ? store.h[e.idx] : store.v[e.idx];
  };
  std::stable_sort(events.begin(), events.end(), [&](const Event& a, const Event& b) {
    if (int c = compare_nan_last(a.y, b.y); c != 0) return c < 0;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (int c = compare_nan_last(edge_of(a).x0, edge_of(b).x0); c != 0) return c < 0;
    if (int c = compare_nan_last(edge_of(a).top, edge_of(b).top); c != 0) return c < 0;
    return a.idx < b.idx;
  });
  return events;
}

bool can_meet(const EdgeObj& v, double y_tol) {
  const double add = v.top - y_tol;
  const double remove = v.bottom + y_tol;
  if (std::isnan(add) || std::isnan(v.bottom)) return false;
  // A remove sorting before the add (a lower y) leaves no query between them.
  return std::isnan(remove) || add <= remove;
}

bool has_sweep_width(std::span<const EdgeObj> v, double x_tol) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (v.empty()) return false;
  double min_x = kInf, max_x = -kInf;
  for (const EdgeObj& edge : v) {
    min_x = std::fmin(min_x, edge.x0);
    max_x = std::fmax(max_x, edge.x0);
  }
  if (!std::isfinite(min_x) || !std::isfinite(max_x)) return false;
  // Origin min_x - x_tol, span x_tol + max_x - origin, width 2 x_tol (at least 1e-6) for a
  // positive x_tol, else span / count (at least 1).
  const double origin = min_x - x_tol;
  const double span = std::fmax(x_tol + max_x - origin, 0.0);
  const double width = x_tol > 0.0 ? std::fmax(2.0 * x_tol, 1e-6)
                                   : std::fmax(span / static_cast<double>(v.size()), 1.0);
  return width < kInf;
}

std::pair<std::size_t, std::size_t> v_range(std::span<const EdgeObj> v, const EdgeObj& h,
                                            double x_tol) {
  const double x_min = h.x0 - x_tol;
  const double x_max = h.x1 + x_tol;
  if (std::isnan(x_min) || std::isnan(x_max)) return {0, 0};
  const auto lo =
      std::partition_point(v.begin(), v.end(), [&](const EdgeObj& e) { return e.x0 < x_min; });
  const auto hi =
      std::partition_point(lo, v.end(), [&](const EdgeObj& e) { return e.x0 <= x_max; });
  return {static_cast<std::size_t>(lo - v.begin()), static_cast<std::size_t>(hi - v.begin())};
}

}  // namespace kordune::table::detail
