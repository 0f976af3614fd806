// LTComponent, the bounding box every positioned layout object carries, with the overlap and
// distance measures the grouping uses; the empty box; NaN-ignoring minimum and maximum; and the
// NaN-safe comparators that every layout sort uses.
#pragma once

#include <cmath>
#include <limits>

#include "core/utils/plane.h"

namespace kordune {

// The largest finite double: the sentinel of empty boxes and fresh line trackers.
inline constexpr double kLayoutMax = std::numeric_limits<double>::max();

// The union of this box with any box is that box.
inline constexpr PlaneBox kEmptyBBox{kLayoutMax, kLayoutMax, -kLayoutMax, -kLayoutMax};

// The minimum and maximum of layout geometry: when one operand is NaN the other is returned.
inline double min_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b < a ? b : a;
}
inline double max_ignoring_nan(double a, double b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return b > a ? b : a;
}

// Strict weak orders over keys that may be NaN, for stable sorts: NaN keys all go last, in their
// previous order, and equal keys keep their order. A plain `<` on NaN is not a strict weak order.
inline bool less_nan_last(double a, double b) {
  return !std::isnan(a) && (std::isnan(b) || a < b);
}
inline bool greater_nan_last(double a, double b) {
  return !std::isnan(a) && (std::isnan(b) || a > b);
}

struct LTComponent {
  double x0 = kLayoutMax;
  double y0 = kLayoutMax;
  double x1 = -kLayoutMax;
  double y1 = -kLayoutMax;

  LTComponent() = default;  // the empty box
  explicit LTComponent(const PlaneBox& box) : x0(box[0]), y0(box[1]), x1(box[2]), y1(box[3]) {}

  double width() const { return x1 - x0; }
  double height() const { return y1 - y0; }
  PlaneBox bbox() const { return {x0, y0, x1, y1}; }
  void set_bbox(const PlaneBox& box) { *this = LTComponent(box); }

  // A NaN width or height does not make the box empty.
  bool is_empty() const { return width() <= 0 || height() <= 0; }

  // Grows the box to its union with `box` (NaN-ignoring minimum and maximum).
  void extend(const PlaneBox& box);

  bool is_hoverlap(const LTComponent& other) const { return other.x0 <= x1 && x0 <= other.x1; }
  double hdistance(const LTComponent& other) const;
  double hoverlap(const LTComponent& other) const;
  bool is_voverlap(const LTComponent& other) const { return other.y0 <= y1 && y0 <= other.y1; }
  double vdistance(const LTComponent& other) const;
  double voverlap(const LTComponent& other) const;

  friend bool operator==(const LTComponent&, const LTComponent&) = default;
};

// x0() ... height() and bbox() of a type that holds a box; Derived provides
// `const LTComponent& box() const`. bbox() makes the type an item a Plane can index.
template <class Derived>
class Positioned {
 public:
  double x0() const { return component().x0; }
  double y0() const { return component().y0; }
  double x1() const { return component().x1; }
  double y1() const { return component().y1; }
  double width() const { return component().width(); }
  double height() const { return component().height(); }
  PlaneBox bbox() const { return component().bbox(); }

 private:
  const LTComponent& component() const { return static_cast<const Derived&>(*this).box(); }
};

}  // namespace kordune
