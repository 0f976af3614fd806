// PDFLayoutAnalyzer::paint_path: whether a painted path is a straight line, an axis-aligned
// rectangle or a general curve, how a path of several subpaths is split, and what each record
// keeps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/converter/base/pdf_layout_analyzer.h"

namespace kordune {
namespace {

bool approx_eq(double a, double b) { return std::abs(a - b) < 1e-6; }

bool same_point(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// A move, three lines and a return to the start whose sides are axis-aligned: either the first
// side is vertical (and the others alternate) or it is horizontal.
bool has_square_coordinates(std::span<const Point> p) {
  const bool first_vertical = approx_eq(p[0].x, p[1].x) && approx_eq(p[1].y, p[2].y) &&
                              approx_eq(p[2].x, p[3].x) && approx_eq(p[3].y, p[0].y);
  const bool first_horizontal = approx_eq(p[0].y, p[1].y) && approx_eq(p[1].x, p[2].x) &&
                                approx_eq(p[2].y, p[3].y) && approx_eq(p[3].x, p[0].x);
  return first_vertical || first_horizontal;
}

}  // namespace

bool operator==(const PathOp& a, const PathOp& b) {
  if (a.op != b.op || a.count != b.count) return false;
  return std::equal(a.numbers, a.numbers + a.count, b.numbers);
}

std::vector<PathOp> path_segments_to_path_ops(std::span<const PathSegment> path) {
  std::vector<PathOp> ops;
  path_segments_to_path_ops(path, ops);
  return ops;
}

void path_segments_to_path_ops(std::span<const PathSegment> path, std::vector<PathOp>& ops) {
  ops.clear();
  ops.reserve(path.size());
  for (const PathSegment& segment : path) {
    PathOp op;
    if (const auto* m = segment.get_if<PathSegment::MoveTo>()) {
      op = PathOp{'m', 2, {m->x, m->y}};
    } else if (const auto* l = segment.get_if<PathSegment::LineTo>()) {
      op = PathOp{'l', 2, {l->x, l->y}};
    } else if (const auto* c = segment.get_if<PathSegment::CurveTo>()) {
      op = PathOp{'c', 6, {c->x1, c->y1, c->x2, c->y2, c->x3, c->y3}};
    } else {
      op = PathOp{'h', 0, {}};
    }
    ops.push_back(op);
  }
}

void PDFLayoutAnalyzer::paint_path(const PDFGraphicState& gs, bool stroke, bool fill,
                                   bool evenodd, std::span<const PathOp> path) {
  if (path.empty() || path[0].op != 'm') return;
  // Records without a container are dropped, so there is nothing to work out.
  if (!has_container()) return;

  // What every subpath's record shares is worked out once for the whole path; in particular
  // the dash array is interned once per page and shared by every record painted with it.
  ArenaPathStyle style;
  style.linewidth = gs.linewidth;
  style.stroke = stroke;
  style.fill = fill;
  style.evenodd = evenodd;
  style.stroking_color = intern_color(gs.scolor);
  style.non_stroking_color = intern_color(gs.ncolor);
  if (gs.dash) {
    if (std::optional<DashId> pattern = intern_dash(gs.dash->first)) {
      style.dashing_style = ArenaDash{*pattern, gs.dash->second};
    }
  }
  style.mcid = current_mcid();
  style.tag = current_tag_key();

  const auto moves = std::count_if(path.begin(), path.end(), [](const PathOp& op) {
    return op.op == 'm';
  });
  if (moves < 2) {
    paint_subpath(path, style);
    return;
  }
  // Every "m[^m]+": a move followed by at least one other operation, up to the next move. A
  // move followed directly by another move, or ending the path, is dropped.
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = start + 1;
    while (end < path.size() && path[end].op != 'm') ++end;
    if (path[start].op == 'm' && end - start >= 2) {
      paint_subpath(path.subspan(start, end - start), style);
    }
    start = end;
  }
}

std::optional<DashId> PDFLayoutAnalyzer::intern_dash(const SharedValue<std::vector<double>>& dash) {
  // The graphic state shares one array between its copies, so the array last seen is
  // recognised without reading it; the device holds that array, so its identity cannot be
  // reused by another one meanwhile.
  if (last_dash_ && last_dash_->first.identity() != nullptr &&
      last_dash_->first.identity() == dash.identity()) {
    return last_dash_->second;
  }
  Result<DashId> id = arena_.intern_dash(dash.get());
  if (!id) {
    note_error(std::move(id).error());
    return std::nullopt;
  }
  last_dash_.emplace(dash, *id);
  return *id;
}

void PDFLayoutAnalyzer::paint_subpath(std::span<const PathOp> path,
                                      const ArenaPathStyle& shared_style) {
  BumpStorage& bump = arena_.bump();
  shape_.clear();
  points_.clear();
  std::size_t pair_count = 0;
  // A PathOp holds at most six numbers, whatever its count says.
  const auto pairs_of = [](const PathOp& op) { return std::min<std::size_t>(op.count, 6) / 2; };
  for (const PathOp& op : path) pair_count += pairs_of(op);

  // Every operation's numbers as points in page space, and one point per operation for the
  // classification: its end point, or for a close the start of the subpath.
  Point* transformed = bump.allocate_array<Point>(pair_count);
  auto* segments = bump.allocate_array<ArenaPathSegment>(path.size());
  std::size_t next = 0;
  const PathOp& first = path[0];
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathOp& op = path[i];
    shape_.push_back(op.op);
    const std::size_t pairs = pairs_of(op);
    for (std::size_t k = 0; k < pairs; ++k) {
      // SAFETY: k < pairs <= 3, and next + pairs <= pair_count by the count above.
      transformed[next + k] = apply_matrix_pt(ctm_, {op.numbers[2 * k], op.numbers[2 * k + 1]});
    }
    segments[i] = ArenaPathSegment{op.op, std::span<const Point>(transformed + next, pairs)};
    next += pairs;
    const PathOp& source = op.op == 'h' ? first : op;
    if (const std::size_t last = 2 * pairs_of(source); last >= 2) {
      const Point end{source.numbers[last - 2], source.numbers[last - 1]};
      points_.push_back(apply_matrix_pt(ctm_, end));
    }
  }

  // A polygon that returns to its start with a line and then closes counts as one that only
  // closes.
  const std::size_t n = shape_.size();
  if (n > 3 && shape_[n - 2] == 'l' && shape_[n - 1] == 'h' && points_.size() >= 2 &&
      same_point(points_[points_.size() - 2], points_[0])) {
    shape_.resize(n - 2);
    shape_.push_back('h');
    points_.pop_back();
  }

  ArenaPathStyle style = shared_style;
  style.original_path = std::span<const ArenaPathSegment>(segments, path.size());
  if ((shape_ == "ml" || shape_ == "mlh") && points_.size() >= 2) {
    append(ArenaItem{ArenaLine{points_[0], points_[1], style}});
    return;
  }
  if ((shape_ == "mlllh" || shape_ == "mllll") && points_.size() > 4) {
    const std::span<const Point> p(points_);
    if (same_point(p[4], p[0]) && has_square_coordinates(p)) {
      append(ArenaItem{ArenaRect{Rect{p[0].x, p[0].y, p[2].x, p[2].y}, style}});
      return;
    }
  }
  append(ArenaItem{ArenaCurve{bump.copy<Point>(points_), style}});
}

}  // namespace kordune
