// Where vertical ruling edges meet horizontal ones, within an x and a y tolerance: a sweep
// over y in which vertical edges are active from their top (less the y tolerance) to their
// bottom (plus it) and each horizontal edge queries the active ones at its own y.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/layout/table/table_limits.h"
#include "core/layout/table/table_objects.h"

namespace kordune::table {

using VEdgeId = std::uint32_t;  // index into EdgeStore::v
using HEdgeId = std::uint32_t;  // index into EdgeStore::h

// The vertical edges sorted by (x0, top) and the horizontal ones by (top, x0), NaN last.
struct EdgeStore {
  std::vector<EdgeObj> v;
  std::vector<EdgeObj> h;
};

// The (vertical, horizontal) pairs meeting at one vertex, ascending by (vertical, horizontal);
// `v[k]` and `h[k]` form pair k. Views into the owning IntersectionMap.
struct IntersectionIdx {
  std::span<const VEdgeId> v;
  std::span<const HEdgeId> h;
};

// The vertices (x0 of the vertical edge, top of the horizontal edge) with their pairs, sorted
// by (x, y). Vertices compare by value: -0 and +0 are one vertex.
class IntersectionMap {
 public:
  struct Vertex {
    double x = 0.0;
    double y = 0.0;
    std::uint32_t first = 0;  // first pair of this vertex in the pair arrays
    std::uint32_t count = 0;
  };

  std::span<const Vertex> vertices() const { return vertices_; }
  IntersectionIdx pairs(const Vertex& vertex) const;
  bool empty() const { return vertices_.empty(); }
  std::size_t size() const { return vertices_.size(); }

 private:
  friend class IntersectionMapBuilder;
  std::vector<Vertex> vertices_;
  std::vector<VEdgeId> v_;
  std::vector<HEdgeId> h_;
};

struct Intersections {
  EdgeStore store;
  IntersectionMap map;
  // IntersectionTests when a connected group of edges would take the sweep past its bound:
  // the intersections of the largest groups are then left out of the map, and the other
  // groups' are those they would have on a page of their own.
  TableBudget exceeded = TableBudget::None;
};

// Pair (i, j) exists when the add event of v[i] (at top - y_tol) sorts before the query of
// h[j] (at its top), its remove event (at bottom + y_tol) sorts after it, and v[i].top <=
// h[j].top + y_tol, v[i].bottom >= h[j].top - y_tol, h[j].x0 - x_tol <= v[i].x0 <= h[j].x1 +
// x_tol. Events sort by y (NaN last), then add before query before remove. Edges without
// orientation take no part; NaN coordinates meet nothing. There are no intersections at all
// when the vertical edges' x0 range or the x tolerance leaves no finite sweep width (an
// infinite x0, x_tol = +inf). The connected groups of edges (chains of such pairs) are swept
// smallest first while the pairs tested add up to at most limits.max_intersection_tests.
Intersections edges_to_intersections(std::span<const EdgeObj> edges, double x_tol, double y_tol,
                                     const TableLimits& limits = {});

}  // namespace kordune::table
