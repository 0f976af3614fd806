// Reads arbitrary bytes as text boxes (small integer coordinates, some NaN, infinite or
// negative-NaN, some vertical) and builds the reading-order hierarchy over them. It must end
// with one root that numbers every box once, or fall back, and never crash or run away.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/layout/analysis/reading_order.h"
#include "core/layout/analysis/text_hierarchy.h"

namespace {

constexpr std::size_t kBoxBytes = 9;  // four 16-bit coordinates and a flag byte
constexpr std::size_t kMaxBoxes = 512;

double coordinate(const std::uint8_t* p, std::uint8_t flags, int which) {
  const auto raw = static_cast<std::int16_t>(p[0] | (p[1] << 8));
  if ((flags >> (which + 1)) & 1) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    switch (raw & 3) {
      case 0: return kNaN;
      case 1: return -kNaN;
      case 2: return std::numeric_limits<double>::infinity();
      default: return -std::numeric_limits<double>::infinity();
    }
  }
  return raw / 8.0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const double boxes_flow = (static_cast<int>(data[0]) - 128) / 127.0;
  std::vector<kordune::TextBoxGeometry> boxes;
  for (std::size_t at = 1; at + kBoxBytes <= size && boxes.size() < kMaxBoxes; at += kBoxBytes) {
    const std::uint8_t flags = data[at + 8];
    // Coordinates are corner and size, so most boxes are well formed.
    const double x0 = coordinate(data + at, flags, 0);
    const double y0 = coordinate(data + at + 2, flags, 1);
    const double w = coordinate(data + at + 4, flags, 2);
    const double h = coordinate(data + at + 6, flags, 3);
    boxes.push_back({{x0, y0, x0 + std::fabs(w), y0 + std::fabs(h)}, (flags & 1) != 0});
  }
  kordune::TextHierarchy hierarchy = kordune::group_textboxes_exact(boxes);
  if (!hierarchy.ok()) return 0;
  if (!boxes.empty() && hierarchy.roots.size() != 1) __builtin_trap();
  kordune::analyze_text_hierarchy(hierarchy, boxes_flow);
  const std::vector<std::uint32_t> order = kordune::boxes_in_reading_order(hierarchy);
  if (order.size() != boxes.size()) __builtin_trap();
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (hierarchy.index[order[k]] != static_cast<std::int32_t>(k)) __builtin_trap();
  }
  return 0;
}
