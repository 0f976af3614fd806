// The table finder's inputs: characters and straight edges in top-down page coordinates (x
// grows rightwards, top grows downwards from the top of the page), and the box type they share.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/utils/geometry.h"

namespace kordune::table {

// Totally ordered, Horizontal first: joining groups edges by (orientation, position).
enum class Orientation { Horizontal, Vertical };

// A box in top-down page space; well formed when x0 <= x1 and top <= bottom.
struct BBox {
  double x0 = 0.0;
  double top = 0.0;
  double x1 = 0.0;
  double bottom = 0.0;

  double width() const { return x1 - x0; }
  double height() const { return bottom - top; }
  friend bool operator==(const BBox&, const BBox&) = default;
};

// One character; its text stays interned in the page arena until needed.
struct CharObj {
  StringId text = 0;
  double x0 = 0.0;
  double x1 = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double doctop = 0.0;  // top plus the page's offset within the document
  double width = 0.0;
  double height = 0.0;
  double size = 0.0;  // font size of the glyph
  bool upright = true;
};

// Where an edge came from; EdgeObj::object_type points at one of these (or another static text).
inline constexpr std::string_view kLineEdge = "line";
inline constexpr std::string_view kRectEdge = "rect_edge";
inline constexpr std::string_view kCurveEdge = "curve_edge";
inline constexpr std::string_view kWordEdge = "word_edge";
inline constexpr std::string_view kExplicitEdge = "explicit_edge";

// One straight edge. Rectangle sides, word edges and explicit positions are exactly vertical
// or horizontal; a drawn line or curve segment may be slanted and then its box spans both ends.
struct EdgeObj {
  double x0 = 0.0;
  double x1 = 0.0;
  double top = 0.0;
  double bottom = 0.0;
  double width = 0.0;
  double height = 0.0;
  std::optional<Orientation> orientation;  // absent when neither horizontal nor vertical
  std::string_view object_type = kLineEdge;  // always a static text
};

// The height of a vertical edge, the width of any other.
inline double edge_length(const EdgeObj& edge) {
  return edge.orientation == Orientation::Vertical ? edge.height : edge.width;
}

// The overlap of two boxes (larger x0 and top, smaller x1 and bottom; a NaN side loses to a
// number). Present when both extents are >= 0 and one is positive: boxes sharing a border
// segment overlap, boxes meeting in a single corner do not.
std::optional<BBox> bbox_overlap(const BBox& a, const BBox& b);

// True when the two boxes share an area of positive width and height.
bool bbox_overlap_strict(const BBox& a, const BBox& b);

// The four sides of `r` as "rect_edge" edges: top, bottom (horizontal), left, right (vertical).
std::array<EdgeObj, 4> rect_to_edges(const BBox& r);

// One edge per pair of consecutive points, in point order: vertical when the x values differ
// by less than the machine epsilon, else horizontal when the y values do, else without
// orientation. `object_type` must be a static text.
std::vector<EdgeObj> curve_to_edges(std::span<const Point> points, std::string_view object_type);

}  // namespace kordune::table
