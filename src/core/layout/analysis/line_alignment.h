// The neighbour test of the line-to-box pass, shared by the pass and its neighbour index. All
// arithmetic is plain double precision, so that the index can bound these exact values.
#pragma once

#include <cmath>

#include "core/layout/types/component.h"

namespace kordune {

inline bool within_tolerance(double value, double tolerance) {
  return std::abs(value) <= tolerance;
}

// The size the test compares: height for horizontal lines, width for vertical ones.
inline double line_size(const LTComponent& box, bool vertical) {
  return vertical ? box.width() : box.height();
}
// The two edges along the line and its centre: x for horizontal lines, y for vertical ones.
inline double line_start(const LTComponent& box, bool vertical) {
  return vertical ? box.y0 : box.x0;
}
inline double line_end(const LTComponent& box, bool vertical) {
  return vertical ? box.y1 : box.x1;
}
inline double line_centre(const LTComponent& box, bool vertical) {
  return vertical ? (box.y0 + box.y1) * 0.5 : (box.x0 + box.x1) * 0.5;
}

// Both lines of one kind, sizes within d, and starts, ends or centres within d. Inclusive; a
// negative or NaN d never holds.
inline bool lines_aligned(const LTComponent& a, bool a_vertical, const LTComponent& b,
                          bool b_vertical, double d) {
  if (a_vertical != b_vertical) return false;
  const bool v = a_vertical;
  return within_tolerance(line_size(b, v) - line_size(a, v), d) &&
         (within_tolerance(line_start(b, v) - line_start(a, v), d) ||
          within_tolerance(line_end(b, v) - line_end(a, v), d) ||
          within_tolerance(line_centre(b, v) - line_centre(a, v), d));
}

}  // namespace kordune
