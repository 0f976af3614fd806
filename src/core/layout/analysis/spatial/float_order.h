// Float helpers of the text-box hierarchy: the minimum and maximum that ignore a NaN operand,
// and the signed integer key that orders doubles by the IEEE 754 total order. Every NaN is
// keyed as one positive quiet NaN: arithmetic makes NaNs whose sign differs between processors,
// and the trees and the queue must come out the same on every machine.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace kordune::spatial {

// The other operand when one is NaN; NaN only when both are.
inline double nan_min(double a, double b) { return (a < b || std::isnan(b)) ? a : b; }
inline double nan_max(double a, double b) { return (a > b || std::isnan(b)) ? a : b; }

inline constexpr std::uint64_t kCanonicalNanBits = 0x7ff8'0000'0000'0000ULL;

// Keys compared as signed integers order their doubles as: -inf, negative numbers, -0, +0,
// positive numbers, +inf, NaN.
inline std::int64_t f64_total_key(double value) {
  const std::uint64_t bits =
      std::isnan(value) ? kCanonicalNanBits : std::bit_cast<std::uint64_t>(value);
  const auto key = static_cast<std::int64_t>(bits);
  return key < 0 ? (key ^ INT64_MAX) : key;
}

}  // namespace kordune::spatial
