#include "core/layout/table/cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <boost/pending/disjoint_sets.hpp>
#include <cmath>
#include <cstdint>
#include <deque>
#include <numeric>
#include <optional>

#include "core/layout/table/detail/float_order.h"
#include "core/utils/stop_flag.h"

namespace kordune::table {
namespace {

using Position = std::uint32_t;  // index of an intersection point in (x, y) order
using Vertex = IntersectionMap::Vertex;

// Compressed lists: list i is items[offsets[i] .. offsets[i + 1]).
struct Lists {
  std::vector<std::uint32_t> offsets{0};
  std::vector<std::uint32_t> items;
  std::span<const std::uint32_t> at(std::size_t i) const {
    return std::span(items).subspan(offsets[i], offsets[i + 1] - offsets[i]);
  }
};

// A ruling edge is identified by the bit patterns of its box: edges at +0 and -0 differ.
using BBoxKey = std::array<std::uint64_t, 4>;

BBoxKey edge_id_key(const EdgeObj& e) {
  return {std::bit_cast<std::uint64_t>(e.x0), std::bit_cast<std::uint64_t>(e.top),
          std::bit_cast<std::uint64_t>(e.x1), std::bit_cast<std::uint64_t>(e.bottom)};
}

// Dense ids of the edges' keys, numbered in key order; equal keys share an id.
std::vector<std::uint32_t> edge_key_ids(const std::vector<EdgeObj>& edges) {
  std::vector<BBoxKey> keys;
  keys.reserve(edges.size());
  for (const EdgeObj& edge : edges) keys.push_back(edge_id_key(edge));
  std::vector<std::uint32_t> order(edges.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](auto a, auto b) { return keys[a] < keys[b]; });
  std::vector<std::uint32_t> ids(edges.size());
  std::uint32_t id = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && keys[order[k]] != keys[order[k - 1]]) ++id;
    ids[order[k]] = id;
  }
  return ids;
}

std::size_t key_count(const std::vector<std::uint32_t>& ids) {
  return ids.empty() ? 0 : std::size_t{*std::max_element(ids.begin(), ids.end())} + 1;
}

// For every point, the sorted, distinct key ids of its vertical (or horizontal) edges.
template <class Ids>
Lists point_edge_keys(const IntersectionMap& map, const std::vector<std::uint32_t>& key_ids,
                      Ids&& ids_of) {
  Lists lists;
  std::vector<std::uint32_t> keys;
  for (const Vertex& vertex : map.vertices()) {
    keys.clear();
    for (std::uint32_t id : ids_of(map.pairs(vertex))) keys.push_back(key_ids[id]);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    lists.items.insert(lists.items.end(), keys.begin(), keys.end());
    lists.offsets.push_back(static_cast<std::uint32_t>(lists.items.size()));
  }
  return lists;
}

// For every edge key, the points on it in ascending position. The points of one vertical
// edge share its x and those of one horizontal edge its y, so position order runs along the
// edge (top to bottom, left to right).
Lists edge_points(const Lists& point_keys, std::size_t key_count) {
  Lists lists;
  lists.offsets.assign(key_count + 1, 0);
  for (std::uint32_t key : point_keys.items) ++lists.offsets[key + 1];
  std::partial_sum(lists.offsets.begin(), lists.offsets.end(), lists.offsets.begin());
  lists.items.resize(point_keys.items.size());
  std::vector<std::uint32_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
  for (std::size_t p = 0; p + 1 < point_keys.offsets.size(); ++p) {
    for (std::uint32_t key : point_keys.at(p)) lists.items[fill[key]++] = static_cast<Position>(p);
  }
  return lists;
}

bool edge_lists_intersect(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) return true;
    if (a[i] < b[j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return false;
}

// The points after `from` on any of the given edges, nearest first, each once: a merge of the
// edges' point lists, which are all in position order.
class CandidateWalk {
 public:
  CandidateWalk(const Lists& edge_points, std::span<const std::uint32_t> keys, Position from) {
    for (std::uint32_t key : keys) {
      std::span<const std::uint32_t> list = edge_points.at(key);
      const auto after = std::upper_bound(list.begin(), list.end(), from);
      if (after != list.end()) runs_.push_back(list.subspan(after - list.begin()));
    }
  }

  bool empty() const { return runs_.empty(); }

  // The next candidate, or false when there is none.
  bool next(Position& out) {
    if (runs_.empty()) return false;
    Position best = runs_.front().front();
    for (const auto& run : runs_) best = std::min(best, run.front());
    for (auto& run : runs_) {
      if (run.front() == best) run = run.subspan(1);
    }
    std::erase_if(runs_, [](const auto& run) { return run.empty(); });
    out = best;
    return true;
  }

 private:
  std::vector<std::span<const std::uint32_t>> runs_;
};

// Candidate corners the search may still try; once none are left, `over` says so.
struct TestAllowance {
  std::uint64_t left = 0;
  bool over = false;
  // Shared by the page's allowances: work told to stop runs out at once.
  StopPoll* stop = nullptr;

  bool take() {
    if (left == 0 || stop->step()) {
      over = true;
      return false;
    }
    --left;
    return true;
  }
};

struct CellSearch {
  std::span<const Vertex> points;
  Lists point_v_keys;
  Lists point_h_keys;
  Lists edge_points_v;
  Lists edge_points_h;

  bool edge_connects(Position p, Position q) const {
    if (points[p].x == points[q].x) {
      return edge_lists_intersect(point_v_keys.at(p), point_v_keys.at(q));
    }
    if (points[p].y == points[q].y) {
      return edge_lists_intersect(point_h_keys.at(p), point_h_keys.at(q));
    }
    return false;
  }

  bool find_point(double x, double y, Position& out) const {
    const auto it = std::lower_bound(points.begin(), points.end(), std::pair{x, y},
                                     [](const Vertex& v, const std::pair<double, double>& key) {
                                       return v.x < key.first ||
                                              (v.x == key.first && v.y < key.second);
                                     });
    if (it == points.end() || it->x != x || it->y != y) return false;
    out = static_cast<Position>(it - points.begin());
    return true;
  }

  // The cell whose top-left corner is point p, if any: the nearest closing bottom, and for it
  // the nearest closing right side. Each candidate tried takes one test from `allowance`;
  // nothing is found once it runs out.
  std::optional<BBox> find_cell(Position p, TestAllowance& allowance) const {
    CandidateWalk below(edge_points_v, point_v_keys.at(p), p);
    const CandidateWalk right_start(edge_points_h, point_h_keys.at(p), p);
    // Without a point to its right no bottom can close a cell.
    if (right_start.empty()) return std::nullopt;
    Position b = 0;
    while (below.next(b)) {
      if (!allowance.take()) return std::nullopt;
      if (!edge_connects(p, b)) continue;
      CandidateWalk right = right_start;
      Position r = 0;
      while (right.next(r)) {
        if (!allowance.take()) return std::nullopt;
        if (!edge_connects(p, r)) continue;
        Position c = 0;
        if (find_point(points[r].x, points[b].y, c) && edge_connects(c, r) &&
            edge_connects(c, b)) {
          return BBox{points[p].x, points[p].y, points[r].x, points[b].y};
        }
      }
    }
    return std::nullopt;
  }
};

// The points joined by shared edges, as groups numbered in the order of their first point:
// the points of each group, ascending. A cell's four corners always lie in one group.
Lists point_groups(const CellSearch& search, std::size_t v_key_count, std::size_t h_key_count) {
  const std::size_t n = search.points.size();
  const std::size_t nodes = n + v_key_count + h_key_count;
  // Point p is node p, vertical edge key k node n + k, horizontal key k node n + v_key_count + k.
  boost::disjoint_sets_with_storage<> sets(nodes);
  for (std::size_t p = 0; p < n; ++p) {
    for (std::uint32_t key : search.point_v_keys.at(p)) sets.union_set(p, n + key);
    for (std::uint32_t key : search.point_h_keys.at(p)) sets.union_set(p, n + v_key_count + key);
  }
  std::vector<std::uint32_t> number(nodes, UINT32_MAX);  // by root node
  std::vector<std::uint32_t> group_of(n);
  std::uint32_t groups = 0;
  for (std::size_t p = 0; p < n; ++p) {
    std::uint32_t& g = number[sets.find_set(p)];
    if (g == UINT32_MAX) g = groups++;
    group_of[p] = g;
  }
  Lists lists;
  lists.offsets.assign(groups + 1, 0);
  for (std::uint32_t g : group_of) ++lists.offsets[g + 1];
  std::partial_sum(lists.offsets.begin(), lists.offsets.end(), lists.offsets.begin());
  lists.items.resize(n);
  std::vector<std::uint32_t> fill(lists.offsets.begin(), lists.offsets.end() - 1);
  for (std::size_t p = 0; p < n; ++p) lists.items[fill[group_of[p]]++] = static_cast<Position>(p);
  return lists;
}

}  // namespace

std::vector<BBox> intersections_to_cells(const EdgeStore& store, const IntersectionMap& map,
                                         const TableLimits& limits, TableBudget* exceeded) {
  std::vector<BBox> cells;
  if (map.empty()) return cells;
  const std::vector<std::uint32_t> v_keys = edge_key_ids(store.v);
  const std::vector<std::uint32_t> h_keys = edge_key_ids(store.h);
  CellSearch search{map.vertices()};
  search.point_v_keys =
      point_edge_keys(map, v_keys, [](const IntersectionIdx& idx) { return idx.v; });
  search.point_h_keys =
      point_edge_keys(map, h_keys, [](const IntersectionIdx& idx) { return idx.h; });
  search.edge_points_v = edge_points(search.point_v_keys, key_count(v_keys));
  search.edge_points_h = edge_points(search.point_h_keys, key_count(h_keys));

  // Each group of points searches on its own allowance (the floor plus so many tests per
  // point), smallest group first, all drawing on the page's allowance (the same for all the
  // page's points): a group that runs out gives no cells, and the others are found as on a
  // page of their own.
  const Lists groups = point_groups(search, key_count(v_keys), key_count(h_keys));
  const std::size_t group_count = groups.offsets.size() - 1;
  std::vector<std::uint32_t> order(group_count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return groups.at(a).size() < groups.at(b).size();
  });
  auto allowance_for = [&](std::size_t points) {
    return limits.cell_tests_floor + limits.cell_tests_per_point * points;
  };
  std::uint64_t page_left = allowance_for(search.points.size());
  std::vector<std::pair<Position, BBox>> found;
  StopPoll stop;
  for (std::uint32_t g : order) {
    if (stop.step()) {
      // Told to stop: no cells at all, as when the page's allowance has run out.
      if (exceeded) *exceeded = TableBudget::CellTests;
      return {};
    }
    const std::span<const std::uint32_t> points = groups.at(g);
    TestAllowance allowance{.left = std::min(allowance_for(points.size()), page_left),
                            .stop = &stop};
    const std::uint64_t before = allowance.left;
    const std::size_t kept = found.size();
    for (Position p : points) {
      if (std::optional<BBox> cell = search.find_cell(p, allowance)) found.emplace_back(p, *cell);
      if (allowance.over) break;
    }
    page_left -= before - allowance.left;
    if (allowance.over) {
      found.resize(kept);
      if (exceeded) *exceeded = TableBudget::CellTests;
    }
  }
  // Back to the order of the points.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  cells.reserve(found.size());
  for (const auto& [p, cell] : found) cells.push_back(cell);
  return cells;
}

std::vector<Table> cells_to_tables(std::vector<BBox> cells) {
  std::vector<Table> tables;
  if (cells.empty()) return tables;
  const std::size_t n = cells.size();

  // corner_map: the cells of each corner point (value order, NaN one value), ascending.
  struct Corner {
    double x, y;
    std::uint32_t slot;  // cell * 4 + corner number
  };
  std::vector<Corner> corners;
  corners.reserve(4 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const BBox& c = cells[i];
    const std::uint32_t base = static_cast<std::uint32_t>(4 * i);
    corners.push_back({c.x0, c.top, base});
    corners.push_back({c.x0, c.bottom, base + 1});
    corners.push_back({c.x1, c.top, base + 2});
    corners.push_back({c.x1, c.bottom, base + 3});
  }
  std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& b) {
    if (int c = detail::compare_nan_last(a.x, b.x); c != 0) return c < 0;
    if (int c = detail::compare_nan_last(a.y, b.y); c != 0) return c < 0;
    return a.slot < b.slot;
  });
  std::vector<std::uint32_t> group_of_slot(4 * n);
  Lists corner_cells;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const bool same = k > 0 && detail::same_key(corners[k].x, corners[k - 1].x) &&
                      detail::same_key(corners[k].y, corners[k - 1].y);
    if (k > 0 && !same) corner_cells.offsets.push_back(static_cast<std::uint32_t>(k));
    group_of_slot[corners[k].slot] = static_cast<std::uint32_t>(corner_cells.offsets.size() - 1);
    corner_cells.items.push_back(corners[k].slot / 4);
  }
  corner_cells.offsets.push_back(static_cast<std::uint32_t>(corners.size()));

  // Breadth-first over shared corners, corners of a cell in the order above.
  std::vector<bool> visited(n, false);
  // Once walked, every cell of a corner is visited: a second walk would add nothing.
  std::vector<bool> corner_walked(corner_cells.offsets.size() - 1, false);
  std::vector<std::vector<std::uint32_t>> groups;
  std::deque<std::uint32_t> queue;
  StopPoll stop;
  for (std::uint32_t start = 0; start < n; ++start) {
    if (stop.step()) return {};
    if (visited[start]) continue;
    visited[start] = true;
    queue.push_back(start);
    std::vector<std::uint32_t>& group = groups.emplace_back();
    while (!queue.empty()) {
      const std::uint32_t i = queue.front();
      queue.pop_front();
      group.push_back(i);
      for (std::uint32_t corner = 0; corner < 4; ++corner) {
        const std::uint32_t group_id = group_of_slot[4 * i + corner];
        if (corner_walked[group_id]) continue;
        corner_walked[group_id] = true;
        for (std::uint32_t j : corner_cells.at(group_id)) {
          if (visited[j]) continue;
          visited[j] = true;
          queue.push_back(j);
        }
      }
    }
  }

  // Each group's smallest (top, x0) corner; ties and NaNs keep the earlier cell's.
  struct Ranked {
    double top, x0;
    std::size_t group;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    double top = cells[groups[g][0]].top, x0 = cells[groups[g][0]].x0;
    for (std::uint32_t i : groups[g]) {
      const BBox& c = cells[i];
      if (c.top < top || (c.top == top && c.x0 < x0)) top = c.top, x0 = c.x0;
    }
    ranked.push_back({top, x0, g});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (int c = detail::compare_nan_last(a.top, b.top); c != 0) return c < 0;
    if (std::isnan(a.top)) return false;  // unordered tops count as equal, x0 unseen
    return detail::less_nan_last(a.x0, b.x0);
  });
  for (const Ranked& r : ranked) {
    if (groups[r.group].size() < 2) continue;
    Table& table = tables.emplace_back();
    table.cells.reserve(groups[r.group].size());
    for (std::uint32_t i : groups[r.group]) table.cells.push_back(cells[i]);
  }
  return tables;
}

}  // namespace kordune::table
