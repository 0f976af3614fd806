/*
 * Builds the painted paths and image placements of a layout. Lines and rectangles are first turned
 * into point lists and then handed to LTCurve, whose constructor derives the bounding box from
 * those points. The dashing factories go through the same constructor and attach the original path
 * and dash style afterwards, while marked content is set later on the finished object. Dash
 * numbers sit in a shared immutable vector, with null standing for an empty array.
 */
#include "core/layout/types/graphics.h"

#include <fmt/format.h>

#include <iterator>

#include "core/utils/built_once.h"

namespace kordune {
namespace {

// Folds the points into the empty box, so (1, 5) and (4, 2) give 1, 2, 4, 5. Without points the
// result stays the empty box, and a NaN coordinate leaves the edges as they were.
LTComponent box_of_points(const std::vector<Point>& pts) {
  LTComponent box;  // empty
  for (const Point& p : pts) box.extend({p.x, p.y, p.x, p.y});
  return box;
}

// Walks the perimeter, so neighbouring corners share an edge. A reversed box keeps its order here:
// {5, 0, 1, 2} starts at (5, 0), then (1, 0), and only the curve's component comes out sorted as
// 1, 0, 5, 2.
std::vector<Point> rect_corners(const PlaneBox& b) {
  return {{b[0], b[1]}, {b[2], b[1]}, {b[2], b[3]}, {b[0], b[3]}};
}

}  // namespace

// An empty list is stored as null and needs no allocation; arrays built this way from empty lists
// therefore also count as shared with each other.
DashArray::DashArray(std::vector<double> values)
    : values_(values.empty() ? nullptr
                             : std::make_shared<const std::vector<double>>(std::move(values))) {}

const std::vector<double>& DashArray::values() const {
  // The accessor returns a reference, so the empty case needs a vector that outlives the call.
  static constinit BuiltOnce<const std::vector<double>> no_values("empty dash array");
  return values_ ? *values_ : no_values.get([] { return new std::vector<double>(); });
}

// The box is computed from the parameter `pts` before that parameter is moved into the member.
// This relies on `component` being declared ahead of `pts` in the class; swapping them would
// measure a moved-from vector.
LTCurve::LTCurve(double linewidth, std::vector<Point> pts, bool stroke, bool fill, bool evenodd,
                 std::optional<ColorComponents> stroking_color,
                 std::optional<ColorComponents> non_stroking_color)
    : component(box_of_points(pts)),
      pts(std::move(pts)),
      linewidth(linewidth),
      stroke(stroke),
      fill(fill),
      evenodd(evenodd),
      stroking_color(std::move(stroking_color)),
      non_stroking_color(std::move(non_stroking_color)) {}

LTCurve LTCurve::new_with_dashing(double linewidth, std::vector<Point> pts, bool stroke, bool fill,
                                  bool evenodd, std::optional<ColorComponents> stroking_color,
                                  std::optional<ColorComponents> non_stroking_color,
                                  std::optional<OriginalPath> original_path,
                                  std::optional<DashingStyle> dashing_style) {
  LTCurve curve(linewidth, std::move(pts), stroke, fill, evenodd, std::move(stroking_color),
                std::move(non_stroking_color));
  curve.original_path = std::move(original_path);
  curve.dashing_style = std::move(dashing_style);
  return curve;
}

// Replaces both values together: an absent argument clears what was set before.
void LTCurve::set_marked_content(std::optional<std::int32_t> new_mcid,
                                 std::optional<std::string> new_tag) {
  mcid = new_mcid;
  tag = std::move(new_tag);
}

std::string LTCurve::get_pts() const {
  std::string out;
  for (const Point& p : pts) {
    // Each point writes text, so only the first one finds `out` empty and no comma leads or
    // trails.
    if (!out.empty()) out.push_back(',');
    fmt::format_to(std::back_inserter(out), "{:.3f},{:.3f}", p.x, p.y);
  }
  return out;
}

LTLine::LTLine(double linewidth, Point p0, Point p1, bool stroke, bool fill, bool evenodd,
               std::optional<ColorComponents> stroking_color,
               std::optional<ColorComponents> non_stroking_color)
    : curve(linewidth, {p0, p1}, stroke, fill, evenodd, std::move(stroking_color),
            std::move(non_stroking_color)) {}

// Wraps a finished curve through the private constructor, which does not check the point count;
// passing {p0, p1} here is what keeps it at two.
LTLine LTLine::new_with_dashing(double linewidth, Point p0, Point p1, bool stroke, bool fill,
                                bool evenodd, std::optional<ColorComponents> stroking_color,
                                std::optional<ColorComponents> non_stroking_color,
                                std::optional<OriginalPath> original_path,
                                std::optional<DashingStyle> dashing_style) {
  return LTLine(LTCurve::new_with_dashing(linewidth, {p0, p1}, stroke, fill, evenodd,
                                          std::move(stroking_color), std::move(non_stroking_color),
                                          std::move(original_path), std::move(dashing_style)));
}

LTRect::LTRect(double linewidth, const PlaneBox& bbox, bool stroke, bool fill, bool evenodd,
               std::optional<ColorComponents> stroking_color,
               std::optional<ColorComponents> non_stroking_color)
    : curve(linewidth, rect_corners(bbox), stroke, fill, evenodd, std::move(stroking_color),
            std::move(non_stroking_color)) {}

LTRect LTRect::new_with_dashing(double linewidth, const PlaneBox& bbox, bool stroke, bool fill,
                                bool evenodd, std::optional<ColorComponents> stroking_color,
                                std::optional<ColorComponents> non_stroking_color,
                                std::optional<OriginalPath> original_path,
                                std::optional<DashingStyle> dashing_style) {
  return LTRect(LTCurve::new_with_dashing(linewidth, rect_corners(bbox), stroke, fill, evenodd,
                                          std::move(stroking_color), std::move(non_stroking_color),
                                          std::move(original_path), std::move(dashing_style)));
}

// The box is not sorted: {10, 0, 4, 5} keeps a width of -6 and counts as empty.
LTImage::LTImage(std::string name, const PlaneBox& bbox, ImageSourceSize srcsize, bool imagemask,
                 std::int32_t bits, std::vector<std::string> colorspace)
    : component(bbox),
      name(std::move(name)),
      srcsize(srcsize),
      imagemask(imagemask),
      bits(bits),
      colorspace(std::move(colorspace)) {}

}  // namespace kordune
