#include "core/layout/table/intersections.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/layout/table/detail/float_order.h"

namespace kordune::table {

IntersectionIdx IntersectionMap::pairs(const Vertex& vertex) const {
  return {std::span(v_).subspan(vertex.first, vertex.count),
          std::span(h_).subspan(vertex.first, vertex.count)};
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

enum class EventKind : std::uint8_t { AddV = 0, QueryH = 1, RemoveV = 2 };

struct Event {
  double y;
  std::uint32_t idx;
  EventKind kind;
};

struct Pair {
  VEdgeId v;
  HEdgeId h;
};

// The sweep needs a finite x range over the vertical edges and a finite bucket width over it
// (origin min_x - x_tol, span x_tol + max_x - origin, width 2 x_tol, at least 1e-6, for a
// positive x_tol, else span / count, at least 1); without them the page has no intersections.
bool has_sweep_width(std::span<const EdgeObj> v, double x_tol) {
  if (v.empty()) return false;
  double min_x = kInf, max_x = -kInf;
  for (const EdgeObj& edge : v) {
    min_x = std::fmin(min_x, edge.x0);
    max_x = std::fmax(max_x, edge.x0);
  }
  if (!std::isfinite(min_x) || !std::isfinite(max_x)) return false;
  const double origin = min_x - x_tol;
  const double span = std::fmax(x_tol + max_x - origin, 0.0);
  const double width = x_tol > 0.0 ? std::fmax(2.0 * x_tol, 1e-6)
                                   : std::fmax(span / static_cast<double>(v.size()), 1.0);
  return width < kInf;
}

// The active vertical edges as a two-level bit set over their ids, so that a query visits the
// active ids of an id range (an x range, the ids being sorted by x0) without touching the
// others.
class ActiveSet {
 public:
  explicit ActiveSet(std::size_t size)
      : words_((size + 63) / 64), summary_((words_.size() + 63) / 64) {}

  void insert(std::size_t id) {
    words_[id / 64] |= bit(id % 64);
    summary_[id / 4096] |= bit(id / 64 % 64);
  }

  void erase(std::size_t id) {
    std::uint64_t& word = words_[id / 64];
    word &= ~bit(id % 64);
    if (word == 0) summary_[id / 4096] &= ~bit(id / 64 % 64);
  }

  // Calls fn(id) for each active id in [lo, hi), ascending; fn may erase the id it is given.
  template <class Fn>
  void for_each_in(std::size_t lo, std::size_t hi, Fn&& fn) {
    if (lo >= hi) return;
    const std::size_t first_word = lo / 64, last_word = (hi - 1) / 64;
    for (std::size_t s = first_word / 64; s <= last_word / 64; ++s) {
      std::uint64_t summary = summary_[s];
      while (summary != 0) {
        const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(summary));
        summary &= summary - 1;
        if (w < first_word) continue;
        if (w > last_word) break;
        std::uint64_t bits = words_[w];
        if (w == first_word) bits &= ~std::uint64_t{0} << (lo % 64);
        if (w == last_word && hi % 64 != 0) bits &= bit(hi % 64) - 1;
        while (bits != 0) {
          fn(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
          bits &= bits - 1;
        }
      }
    }
  }

 private:
  static std::uint64_t bit(std::size_t n) { return std::uint64_t{1} << n; }
  std::vector<std::uint64_t> words_;
  std::vector<std::uint64_t> summary_;
};

// At one y: adds before queries before removes; then by the edge's x0, top and index.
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
    if (int c = detail::compare_nan_last(a.y, b.y); c != 0) return c < 0;
    if (a.kind != b.kind) return a.kind < b.kind;
    if (int c = detail::compare_nan_last(edge_of(a).x0, edge_of(b).x0); c != 0) return c < 0;
    if (int c = detail::compare_nan_last(edge_of(a).top, edge_of(b).top); c != 0) return c < 0;
    return a.idx < b.idx;
  });
  return events;
}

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
  if (store.h.empty() || !has_sweep_width(store.v, x_tol)) return result;

  ActiveSet active(store.v.size());
  std::vector<Pair> pairs;
  std::uint64_t tests = 0;
  for (const Event& event : sorted_events(store, y_tol)) {
    if (event.kind == EventKind::AddV) {
      active.insert(event.idx);
      continue;
    }
    if (event.kind == EventKind::RemoveV) {
      active.erase(event.idx);
      continue;
    }
    const EdgeObj& h = store.h[event.idx];
    const double x_min = h.x0 - x_tol;
    const double x_max = h.x1 + x_tol;
    if (std::isnan(x_min) || std::isnan(x_max)) continue;
    // The ids are sorted by x0, so the edges with x_min <= x0 <= x_max are one id range.
    const auto lo = std::partition_point(store.v.begin(), store.v.end(), [&](const EdgeObj& e) {
      return e.x0 < x_min;
    });
    const auto hi = std::partition_point(lo, store.v.end(), [&](const EdgeObj& e) {
      return e.x0 <= x_max;
    });
    const double upper = h.top + y_tol;
    const double lower = h.top - y_tol;
    active.for_each_in(lo - store.v.begin(), hi - store.v.begin(), [&](std::size_t i) {
      ++tests;
      const EdgeObj& v = store.v[i];
      if (!(v.bottom >= lower)) {
        // Later queries lie no higher, so this edge can meet none of them.
        active.erase(i);
      } else if (v.top <= upper) {
        pairs.push_back({static_cast<VEdgeId>(i), event.idx});
      }
    });
    if (tests > limits.max_intersection_tests) {
      result.exceeded = TableBudget::IntersectionTests;
      return result;
    }
  }
  result.map = IntersectionMapBuilder::build(store, std::move(pairs));
  return result;
}

}  // namespace kordune::table
