/*
 * Appends segments to the current path and keeps the current point in step, which do_v later reads
 * as a control point. Coordinates come off the stack last first, so each pair is read y before x.
 * An operator whose operands fall short appends nothing and leaves the point alone.
 */
#include "core/interp/ops/path_ops.h"

namespace kordune::ops {

void do_m(InterpreterContext& cx) {
  if (const auto p = cx.operands.pop_point()) {
    cx.append_segment(PathSegment::move_to(p->x, p->y));
    cx.state.current_point = *p;
  }
}

void do_l(InterpreterContext& cx) {
  if (const auto p = cx.operands.pop_point()) {
    cx.append_segment(PathSegment::line_to(p->x, p->y));
    cx.state.current_point = *p;
  }
}

void do_c(InterpreterContext& cx) {
  OperandStack& ops = cx.operands;
  if (ops.size() < 6) return;
  // Declarators in one declaration are initialized left to right, so y3 is popped before x3. "1 2
  // 3 4 5 6 c" gives the end point (5, 6), then the controls (3, 4) and (1, 2).
  const double y3 = ops.pop_number_or_zero(), x3 = ops.pop_number_or_zero();
  const double y2 = ops.pop_number_or_zero(), x2 = ops.pop_number_or_zero();
  const double y1 = ops.pop_number_or_zero(), x1 = ops.pop_number_or_zero();
  cx.append_segment(PathSegment::curve_to(x1, y1, x2, y2, x3, y3));
  cx.state.current_point = Point{x3, y3};
}

void do_v(InterpreterContext& cx) {
  OperandStack& ops = cx.operands;
  if (ops.size() < 4) return;
  const double y3 = ops.pop_number_or_zero(), x3 = ops.pop_number_or_zero();
  const double y2 = ops.pop_number_or_zero(), x2 = ops.pop_number_or_zero();
  // After "10 20 m", "30 40 50 60 v" has the controls (10, 20) and (30, 40) and ends at (50, 60).
  const Point p0 = cx.state.current_point.value_or(Point{0.0, 0.0});
  cx.append_segment(PathSegment::curve_to(p0.x, p0.y, x2, y2, x3, y3));
  cx.state.current_point = Point{x3, y3};
}

void do_y(InterpreterContext& cx) {
  OperandStack& ops = cx.operands;
  if (ops.size() < 4) return;
  const double y3 = ops.pop_number_or_zero(), x3 = ops.pop_number_or_zero();
  const double y1 = ops.pop_number_or_zero(), x1 = ops.pop_number_or_zero();
  // "1 2 5 6 y" has the controls (1, 2) and (5, 6) and ends at (5, 6).
  cx.append_segment(PathSegment::curve_to(x1, y1, x3, y3, x3, y3));
  cx.state.current_point = Point{x3, y3};
}

void do_h(InterpreterContext& cx) { cx.append_segment(PathSegment::close_path()); }

void do_re(InterpreterContext& cx) {
  OperandStack& ops = cx.operands;
  if (ops.size() < 4) return;
  const double h = ops.pop_number_or_zero(), w = ops.pop_number_or_zero();
  const double y = ops.pop_number_or_zero(), x = ops.pop_number_or_zero();
  // Negative sizes are kept: "10 20 30 -5 re" runs through (10, 20), (40, 20), (40, 15) and (10,
  // 15) before closing.
  cx.append_segment(PathSegment::move_to(x, y));
  cx.append_segment(PathSegment::line_to(x + w, y));
  cx.append_segment(PathSegment::line_to(x + w, y + h));
  cx.append_segment(PathSegment::line_to(x, y + h));
  cx.append_segment(PathSegment::close_path());
  cx.state.current_point = Point{x, y};
}

void do_n(InterpreterContext& cx) {
  // Path and point are dropped together; otherwise a following "v" would start from a point of the
  // discarded path.
  cx.state.curpath.clear();
  cx.state.current_point.reset();
}

}  // namespace kordune::ops
