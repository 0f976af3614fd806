// Finds object headers ("12 0 obj") anywhere in a file's bytes: the whole-file scan that rebuilds
// the cross-reference data of a file whose own is unusable, and that finds every object stream.
// It matches what the pattern (\d+)\s+(\d+)\s+obj\b finds scanning left to right, with ASCII
// digits and the blanks space, TAB, LF, VT, FF and CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace kordune {

struct ObjectHeaderMatch {
  std::string_view number;      // the object number's digits
  std::string_view generation;  // the generation number's digits
  std::size_t start = 0;        // offset of the first digit of the object number
  std::size_t end = 0;          // offset just past "obj"
};

// Calls `visit` for each header in file order.
void scan_object_headers(std::span<const std::uint8_t> data,
                         const std::function<void(const ObjectHeaderMatch&)>& visit);

// Decimal digits as an unsigned value no larger than `max`; nullopt when it does not fit.
std::optional<std::uint64_t> parse_decimal(std::string_view digits, std::uint64_t max);

}  // namespace kordune
