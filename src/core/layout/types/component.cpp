#include "core/layout/types/component.h"

namespace kordune {
namespace {

// The smaller of the two distances between opposite edges, as the overlap and distance
// measures define it.
double edge_gap(double a0, double a1, double b0, double b1) {
  return min_ignoring_nan(std::abs(a0 - b1), std::abs(a1 - b0));
}

}  // namespace

void LTComponent::extend(const PlaneBox& box) {
  x0 = min_ignoring_nan(x0, box[0]);
  y0 = min_ignoring_nan(y0, box[1]);
  x1 = max_ignoring_nan(x1, box[2]);
  y1 = max_ignoring_nan(y1, box[3]);
}

double LTComponent::hdistance(const LTComponent& other) const {
  return is_hoverlap(other) ? 0.0 : edge_gap(x0, x1, other.x0, other.x1);
}

double LTComponent::hoverlap(const LTComponent& other) const {
  return is_hoverlap(other) ? edge_gap(x0, x1, other.x0, other.x1) : 0.0;
}

double LTComponent::vdistance(const LTComponent& other) const {
  return is_voverlap(other) ? 0.0 : edge_gap(y0, y1, other.y0, other.y1);
}

double LTComponent::voverlap(const LTComponent& other) const {
  return is_voverlap(other) ? edge_gap(y0, y1, other.y0, other.y1) : 0.0;
}

}  // namespace kordune
