#include "core/utils/plane_static_tree.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace kordune {
namespace {

// Box centres are mapped onto a grid of this many cells per side before Hilbert ordering.
constexpr std::uint32_t kHilbertSide = 1u << 16;

// Position of cell (x, y) along the Hilbert curve that fills a kHilbertSide grid.
std::uint64_t hilbert_index(std::uint32_t x, std::uint32_t y) {
  std::uint64_t d = 0;
  for (std::uint32_t s = kHilbertSide / 2; s > 0; s /= 2) {
    const std::uint32_t rx = (x & s) ? 1 : 0;
    const std::uint32_t ry = (y & s) ? 1 : 0;
    d += std::uint64_t{s} * s * ((3 * rx) ^ ry);
    if (ry == 0) {  // rotate the quadrant so that the curve stays continuous
      if (rx == 1) {
        x = kHilbertSide - 1 - x;
        y = kHilbertSide - 1 - y;
      }
      std::swap(x, y);
    }
  }
  return d;
}

// Halved before adding, so that huge finite coordinates do not overflow to infinity.
double centre(double a, double b) { return a / 2 + b / 2; }

std::uint32_t grid_cell(double value, double low, double high) {
  if (!std::isfinite(value) || !(high > low)) return 0;
  const double scaled = std::floor((kHilbertSide - 1) * ((value - low) / (high - low)));
  if (!(scaled >= 0)) return 0;
  return scaled >= kHilbertSide - 1 ? kHilbertSide - 1 : static_cast<std::uint32_t>(scaled);
}

struct Extent {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void take(double v) {
    if (!std::isfinite(v)) return;
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

}  // namespace

PlaneStaticTree::PlaneStaticTree(std::span<const Box> boxes) : item_count_(boxes.size()) {
  const std::size_t n = boxes.size();
  if (n == 0) return;

  Extent xs, ys;
  for (const Box& b : boxes) {
    xs.take(centre(b[0], b[2]));
    ys.take(centre(b[1], b[3]));
  }
  std::vector<std::pair<std::uint64_t, std::size_t>> order(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Box& b = boxes[i];
    const std::uint32_t cx = grid_cell(centre(b[0], b[2]), xs.low, xs.high);
    const std::uint32_t cy = grid_cell(centre(b[1], b[3]), ys.low, ys.high);
    order[i] = {hilbert_index(cx, cy), i};
  }
  std::sort(order.begin(), order.end());

  // Levels from the items up; the last one is the root, a single entry (also for one item).
  std::size_t total = n;
  level_ends_.push_back(total);
  for (std::size_t count = n; count != 1 || level_ends_.size() == 1;) {
    count = (count + kNodeSize - 1) / kNodeSize;
    total += count;
    level_ends_.push_back(total);
  }
  boxes_.reserve(total);
  links_.reserve(total);
  for (const auto& [key, item] : order) {
    boxes_.push_back(boxes[item]);
    links_.push_back(item);
  }

  // Each parent entry covers one node of up to kNodeSize entries of the level below it.
  std::size_t level_begin = 0;
  for (std::size_t level = 0; level + 1 < level_ends_.size(); ++level) {
    const std::size_t level_end = level_ends_[level];
    for (std::size_t node = level_begin; node < level_end; node += kNodeSize) {
      const std::size_t node_end = std::min(node + kNodeSize, level_end);
      constexpr double inf = std::numeric_limits<double>::infinity();
      Box cover{inf, inf, -inf, -inf};
      for (std::size_t pos = node; pos < node_end; ++pos) {
        const Box& b = boxes_[pos];
        cover[0] = std::fmin(cover[0], b[0]);
        cover[1] = std::fmin(cover[1], b[1]);
        cover[2] = std::fmax(cover[2], b[2]);
        cover[3] = std::fmax(cover[3], b[3]);
      }
      boxes_.push_back(cover);
      links_.push_back(node);
    }
    level_begin = level_end;
  }
}

}  // namespace kordune
