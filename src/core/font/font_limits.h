// Limits on the work that ranges read from a file can cause while fonts and character maps are
// built: a range never expands to more than kMaxRangeEntries entries (larger ranges are
// clipped), and one map never takes more than kMaxExpandedEntries expanded entries in all.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kordune {

inline constexpr std::uint32_t kMaxRangeEntries = 65536;
inline constexpr std::size_t kMaxExpandedEntries = std::size_t{1} << 18;

// The last value of the range [first, last] once clipped to kMaxRangeEntries entries.
inline std::uint32_t clip_range_end(std::uint32_t first, std::uint32_t last) {
  std::uint64_t limit = std::uint64_t{first} + kMaxRangeEntries - 1;
  return last > limit ? static_cast<std::uint32_t>(limit) : last;
}

}  // namespace kordune
