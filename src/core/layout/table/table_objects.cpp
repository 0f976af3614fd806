/*
 * Box overlap tests, and the conversion of rectangles and point paths into the straight edges of
 * the table finder. The strict overlap test narrows the result of the loose one; the two edge
 * makers depend on neither, and no state is kept between calls.
 */
#include "core/layout/table/table_objects.h"

#include <cmath>
#include <limits>

namespace kordune::table {

std::optional<BBox> bbox_overlap(const BBox& a, const BBox& b) {
  const BBox box{std::fmax(a.x0, b.x0), std::fmax(a.top, b.top), std::fmin(a.x1, b.x1),
                 std::fmin(a.bottom, b.bottom)};
  const double w = box.x1 - box.x0;
  const double h = box.bottom - box.top;
  // Boxes spanning x 0 to 10 and 10 to 20 over the same rows of height 5 give w = 0 and h = 5, so
  // the shared border counts; a common corner gives 0 + 0 and is refused. A NaN extent fails the
  // comparisons.
  if (w >= 0.0 && h >= 0.0 && w + h > 0.0) return box;
  return std::nullopt;
}

bool bbox_overlap_strict(const BBox& a, const BBox& b) {
  const std::optional<BBox> box = bbox_overlap(a, b);
  return box && box->bottom > box->top && box->x1 > box->x0;
}

std::array<EdgeObj, 4> rect_to_edges(const BBox& r) {
  const double w = r.x1 - r.x0;
  const double h = r.bottom - r.top;
  return {
      EdgeObj{r.x0, r.x1, r.top, r.top, w, 0.0, Orientation::Horizontal, kRectEdge},
      EdgeObj{r.x0, r.x1, r.bottom, r.bottom, w, 0.0, Orientation::Horizontal, kRectEdge},
      EdgeObj{r.x0, r.x0, r.top, r.bottom, 0.0, h, Orientation::Vertical, kRectEdge},
      EdgeObj{r.x1, r.x1, r.top, r.bottom, 0.0, h, Orientation::Vertical, kRectEdge},
  };
}

std::vector<EdgeObj> curve_to_edges(std::span<const Point> points, std::string_view object_type) {
  constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
  std::vector<EdgeObj> edges;
  // Also keeps size() - 1 below from wrapping round on an empty span.
  if (points.size() < 2) return edges;
  edges.reserve(points.size() - 1);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point a = points[i - 1];
    const Point b = points[i];
    EdgeObj edge;
    edge.x0 = std::fmin(a.x, b.x);
    edge.x1 = std::fmax(a.x, b.x);
    edge.top = std::fmin(a.y, b.y);
    edge.bottom = std::fmax(a.y, b.y);
    edge.width = std::fabs(edge.x1 - edge.x0);
    edge.height = std::fabs(edge.bottom - edge.top);
    // Tested first, so two coincident points give a vertical edge of zero length.
    if (std::fabs(a.x - b.x) < kEpsilon) {
      edge.orientation = Orientation::Vertical;
    } else if (std::fabs(a.y - b.y) < kEpsilon) {
      edge.orientation = Orientation::Horizontal;
    }
    edge.object_type = object_type;
    edges.push_back(edge);
  }
  return edges;
}

}  // namespace kordune::table
