/*
 * Turns a page's recorded characters, lines, rectangles and curves into the character and edge
 * lists that table detection works on. Each item is flipped from bottom-up page coordinates to
 * top-down ones, then clipped if the page area differs from the media box. Figures are opened and
 * their contents handled like items lying directly on the page. Flipping must come before
 * clipping, because the crop box is compared with top-down boxes.
 */
#include "core/layout/table/collect_table_objects.h"

#include <cmath>
#include <span>
#include <utility>

namespace kordune::table {
namespace {

constexpr double kRectTolerance = 1e-6;

Point to_top_left_point(Point p, const PageGeometry& geometry) {
  const Point offset = mb_offsets(geometry);
  return Point{offset.x + p.x, offset.y + (page_height(geometry) - p.y)};
}

void append_edge(const EdgeObj& edge, const std::optional<BBox>& crop, TableObjects& out) {
  if (!crop) {
    out.edges.push_back(edge);
  } else if (std::optional<EdgeObj> clipped = clip_edge_to_bbox(edge, *crop)) {
    out.edges.push_back(*clipped);
  }
}

// The ends may come in either order, so they are sorted before the flip. On a page 792 high with
// its origin at 0, a line from (10, 700) to (200, 690) becomes the box 10, 92, 200, 102, whose
// unequal top and bottom make it vertical. The test is exact, so even a tiny slant has this
// effect.
EdgeObj line_edge(const ArenaLine& line, const PageGeometry& geometry) {
  const Point a = line.p0;
  const Point b = line.p1;
  const BBox box = to_top_left_bbox(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                                    std::fmax(a.y, b.y), geometry);
  // Decided before clipping; a slanted line counts as vertical.
  const Orientation orientation =
      box.top == box.bottom ? Orientation::Horizontal : Orientation::Vertical;
  return EdgeObj{box.x0,          box.x1,
                 box.top,         box.bottom,
                 box.x1 - box.x0, box.bottom - box.top,
                 orientation,     kLineEdge};
}

// Every record but a figure.
void visit_leaf(const ArenaItem& item, const PageGeometry& geometry,
                const std::optional<BBox>& crop, TableObjects& out) {
  if (const auto* record = item.get_if<ArenaChar>()) {
    if (std::optional<CharObj> c = arena_char_to_charobj(*record, geometry, crop)) {
      out.chars.push_back(*c);
    }
  } else if (const auto* line = item.get_if<ArenaLine>()) {
    append_edge(line_edge(*line, geometry), crop, out);
  } else if (const auto* rect = item.get_if<ArenaRect>()) {
    // The recorded corners are in path order, not sorted.
    const Rect& r = rect->bbox;
    const BBox box = to_top_left_bbox(std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1),
                                      std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1), geometry);
    // The rectangle is split into sides before clipping, so a side outside the crop is dropped;
    // clipping the box first would instead create a false ruling along the crop's border.
    for (const EdgeObj& edge : rect_to_edges(box)) append_edge(edge, crop, out);
  } else if (const auto* curve = item.get_if<ArenaCurve>()) {
    std::vector<Point> points;
    points.reserve(curve->pts.size());
    for (Point p : curve->pts) points.push_back(to_top_left_point(p, geometry));
    for (const EdgeObj& edge : curve_to_edges(points, kCurveEdge)) append_edge(edge, crop, out);
  }
  // Images give nothing.
}

}  // namespace

// Compares the raw numbers in order, top against y0, without any flip. Each side must differ by
// less than the tolerance; a NaN side makes the boxes unequal.
bool rects_equal(const BBox& a, const Rect& b) {
  return std::fabs(a.x0 - b.x0) < kRectTolerance && std::fabs(a.top - b.y0) < kRectTolerance &&
         std::fabs(a.x1 - b.x1) < kRectTolerance && std::fabs(a.bottom - b.y1) < kRectTolerance;
}

double page_height(const PageGeometry& geometry) {
  return geometry.mediabox.y1 - geometry.mediabox.y0;
}

Point mb_offsets(const PageGeometry& geometry) {
  return Point{geometry.mediabox.x0, geometry.mediabox.y0};
}

// The flip swaps the roles of the y values: y1, the upper side, gives the top and y0 the bottom.
// With a media box from 0 to 792, y 700 to 720 becomes top 72 and bottom 92. Callers must pass y0
// <= y1, or top ends up below bottom.
BBox to_top_left_bbox(double x0, double y0, double x1, double y1, const PageGeometry& geometry) {
  const double height = page_height(geometry);
  const Point offset = mb_offsets(geometry);
  return BBox{x0 + offset.x, offset.y + (height - y1), x1 + offset.x, offset.y + (height - y0)};
}

std::optional<EdgeObj> clip_edge_to_bbox(const EdgeObj& edge, const BBox& crop) {
  const std::optional<BBox> overlap =
      bbox_overlap(BBox{edge.x0, edge.top, edge.x1, edge.bottom}, crop);
  if (!overlap) return std::nullopt;
  // Starting from a copy keeps the orientation and the edge kind, so a slanted line cut down to a
  // flat piece is still vertical.
  EdgeObj clipped = edge;
  clipped.x0 = overlap->x0;
  clipped.x1 = overlap->x1;
  clipped.top = overlap->top;
  clipped.bottom = overlap->bottom;
  clipped.width = overlap->x1 - overlap->x0;
  clipped.height = overlap->bottom - overlap->top;
  return clipped;
}

std::optional<CharObj> arena_char_to_charobj(const ArenaChar& record,
                                             const PageGeometry& geometry,
                                             const std::optional<BBox>& crop) {
  const Rect& r = record.bbox;
  BBox box = to_top_left_bbox(r.x0, r.y0, r.x1, r.y1, geometry);
  if (crop) {
    std::optional<BBox> overlap = bbox_overlap(box, *crop);
    if (!overlap) return std::nullopt;
    box = *overlap;
  }
  CharObj c;
  c.text = record.text;
  c.x0 = box.x0;
  c.x1 = box.x1;
  c.top = box.top;
  c.bottom = box.bottom;
  // Position, width and height follow the clipped box, so a character cut at its top also gets a
  // larger doctop; size and upright stay as recorded.
  c.doctop = box.top + geometry.initial_doctop;
  c.width = box.x1 - box.x0;
  c.height = box.bottom - box.top;
  c.size = record.size;
  c.upright = record.upright;
  return c;
}

void visit_item(const ArenaItem& item, const PageGeometry& geometry,
                const std::optional<BBox>& crop, TableObjects& out) {
  const auto* figure = item.get_if<ArenaFigure>();
  if (!figure) {
    visit_leaf(item, geometry, crop, out);
    return;
  }
  // Figures nest as deep as forms do: walk them with a stack of (contents, next index).
  std::vector<std::pair<std::span<const ArenaItem>, std::size_t>> stack;
  stack.emplace_back(figure->items(), 0);
  while (!stack.empty()) {
    auto& [items, next] = stack.back();
    if (next == items.size()) {
      stack.pop_back();
      continue;
    }
    // The index advances before a nested figure is pushed, so once that figure is finished its
    // parent resumes at the following item. This keeps the objects in content order. `child`
    // refers to the figure's own contents, not to the stack, and stays valid when the stack grows.
    const ArenaItem& child = items[next++];
    if (const auto* inner = child.get_if<ArenaFigure>()) {
      stack.emplace_back(inner->items(), 0);  // invalidates `items`; the loop reads it afresh
    } else {
      visit_leaf(child, geometry, crop, out);
    }
  }
}

TableObjects collect_table_objects_from_arena(const ArenaPage& page,
                                              const PageGeometry& geometry) {
  // The whole media box, turned top-down, keeps its own four numbers: equal quadruples mean
  // the page area is the whole page and nothing is clipped.
  std::optional<BBox> crop;
  // Leaving the crop empty passes edges and characters through whole, including parts that reach
  // beyond the page.
  if (!rects_equal(geometry.page_bbox, geometry.mediabox)) crop = geometry.page_bbox;
  TableObjects out;
  for (const ArenaItem& item : page.items) visit_item(item, geometry, crop, out);
  return out;
}

}  // namespace kordune::table
