// Orders over doubles that are strict weak orderings, for sorts and ordered keys: numbers
// ascending with -0 equal to +0, every NaN equal to every other NaN and after all numbers.
#pragma once

#include <cmath>
#include <limits>

namespace kordune::table::detail {

inline bool less_nan_last(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

// Equal under less_nan_last: numerically equal, or both NaN.
inline bool same_key(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// -1, 0 or 1 under less_nan_last.
inline int compare_nan_last(double a, double b) {
  if (less_nan_last(a, b)) return -1;
  if (less_nan_last(b, a)) return 1;
  return 0;
}

}  // namespace kordune::table::detail

namespace kordune::table {

// The start of a running minimum (and, negated, of a running maximum).
inline constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace kordune::table
