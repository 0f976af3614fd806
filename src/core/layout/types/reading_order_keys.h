// The keys that put the elements of a text group into reading order, from an element's box
// (x0, y0, x1, y1) and the boxes flow bf: smaller keys come first. Both keys take one fused
// multiply-add, so they come out the same on every machine.
#pragma once

#include <cmath>

namespace kordune {

// Horizontal groups, left to right and top to bottom: bf -1 orders by x0 alone, bf +1 by
// y0 + y1 alone (highest first).
inline double lrtb_key(double x0, double y0, double y1, double bf) {
  return std::fma(1.0 - bf, x0, -((y0 + y1) * (1.0 + bf)));
}

// Vertical groups, top to bottom and right to left: bf +1 orders by x0 + x1 alone (rightmost
// first), bf -1 by y1 alone (highest first).
inline double tbrl_key(double x0, double x1, double y1, double bf) {
  return std::fma(-(1.0 + bf), x0 + x1, -(y1 * (1.0 - bf)));
}

}  // namespace kordune
