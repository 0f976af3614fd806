// The signed integer key that orders doubles by the IEEE 754 total order, for the hierarchy's
// trees and queue. Every NaN is keyed as one positive quiet NaN: arithmetic makes NaNs whose
// sign differs between processors, and the trees and the queue must come out the same on every
// machine.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace kordune::spatial {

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
