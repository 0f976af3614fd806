#include "core/layout/analysis/line_neighbour_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/layout/analysis/line_alignment.h"

namespace kordune {
namespace {

constexpr std::uint32_t kLeafSize = 8;
constexpr std::uint32_t kFanout = 8;
constexpr double kInf = std::numeric_limits<double>::infinity();

using Centre = std::array<double, 2>;

// The entries [start, start + count) of `order`, cut at its end.
std::span<std::uint32_t> run_of(std::vector<std::uint32_t>& order, std::size_t start,
                                std::size_t count) {
  return std::span(order).subspan(start, std::min(count, order.size() - start));
}

// Sort-tile-recursive packing order: entries by centre x into slabs of about the square root of
// the number of groups, each slab by centre y, so that runs of `group` entries are compact.
// NaN centres go last; ties keep their order, so the order never depends on the sort.
void tile(std::vector<std::uint32_t>& order, const std::vector<Centre>& centres,
          std::uint32_t group) {
  const auto by = [&](int axis) {
    return [&centres, axis](std::uint32_t a, std::uint32_t b) {
      return less_nan_last(centres[a][axis], centres[b][axis]);
    };
  };
  std::stable_sort(order.begin(), order.end(), by(0));
  const std::size_t groups = (order.size() + group - 1) / group;
  const auto slabs = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(groups))));
  const std::size_t slab = group * ((groups + slabs - 1) / slabs);
  for (std::size_t start = 0; start < order.size(); start += slab) {
    const std::span<std::uint32_t> run = run_of(order, start, slab);
    std::stable_sort(run.begin(), run.end(), by(1));
  }
}

// NaN values leave bounds alone.
void widen_low(double& low, double value) {
  if (value < low) low = value;
}
void widen_high(double& high, double value) {
  if (value > high) high = value;
}

// Whether every value v in the range fails |v - a| <= d (d >= 0). Floating subtraction is
// monotone, so testing the ends with the very expression of the test is exact.
template <class R>
bool all_outside(const R& range, double a, double d) {
  return range.lo - a > d || range.hi - a < -d;
}

}  // namespace

LineNeighbourIndex::LineNeighbourIndex(std::span<const LTComponent> lines, bool vertical,
                                       std::span<const std::uint32_t> positions)
    : lines_(lines), vertical_(vertical), leaf_of_(lines.size(), kNoBox),
      first_in_box_(lines.size(), 0), stamp_(lines.size(), 0) {
  if (!positions.empty()) build_levels(positions);
}

void LineNeighbourIndex::build_levels(std::span<const std::uint32_t> positions) {
  std::vector<Centre> centres(lines_.size());
  for (std::uint32_t k : positions) {
    const LTComponent& b = lines_[k];
    centres[k] = {(b.x0 + b.x1) * 0.5, (b.y0 + b.y1) * 0.5};
  }
  items_.assign(positions.begin(), positions.end());
  tile(items_, centres, kLeafSize);
  for (std::uint32_t first = 0; first < items_.size(); first += kLeafSize) {
    const std::uint32_t count = std::min<std::uint32_t>(kLeafSize, items_.size() - first);
    std::sort(items_.begin() + first, items_.begin() + first + count);  // scanned in position order
    nodes_.push_back(leaf_over(first, count));
  }

  std::uint32_t begin = 0;
  auto end = static_cast<std::uint32_t>(nodes_.size());
  while (end - begin > 1) {
    // Pack this level's nodes into parents; each parent lists its children by first line, so
    // that a search meets the earliest lines of a box first.
    std::vector<Centre> node_centres(end - begin);
    std::vector<std::uint32_t> order(end - begin);
    for (std::uint32_t k = 0; k < order.size(); ++k) {
      const PlaneBox& b = nodes_[begin + k].bounds;
      node_centres[k] = {(b[0] + b[2]) * 0.5, (b[1] + b[3]) * 0.5};
      order[k] = k;
    }
    tile(order, node_centres, kFanout);
    for (std::size_t first = 0; first < order.size(); first += kFanout) {
      const std::span<std::uint32_t> run = run_of(order, first, kFanout);
      std::stable_sort(run.begin(), run.end(), [&](std::uint32_t a, std::uint32_t b) {
        return nodes_[begin + a].min_pos < nodes_[begin + b].min_pos;
      });
    }
    std::vector<Node> level(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) level[k] = nodes_[begin + order[k]];
    std::copy(level.begin(), level.end(), nodes_.begin() + begin);
    for (std::uint32_t first = begin; first < end; first += kFanout) {
      nodes_.push_back(parent_over(first, std::min(kFanout, end - first)));
    }
    begin = end;
    end = static_cast<std::uint32_t>(nodes_.size());
  }

  for (std::uint32_t id = 0; id < nodes_.size(); ++id) {
    const Node& node = nodes_[id];
    for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
      if (node.leaf) {
        leaf_of_[items_[k]] = id;
      } else {
        nodes_[k].parent = id;
      }
    }
  }
}

LineNeighbourIndex::Node LineNeighbourIndex::leaf_over(std::uint32_t first,
                                                       std::uint32_t count) const {
  Node node{{kInf, kInf, -kInf, -kInf}, {kInf, -kInf}, {kInf, -kInf}, {kInf, -kInf},
            {kInf, -kInf}, kNoBox, first, count, kNoBox, kNoBox, kNoBox, kNoBox, true};
  for (std::uint32_t k = first; k < first + count; ++k) {
    const LTComponent& b = lines_[items_[k]];
    widen_low(node.bounds[0], b.x0);
    widen_low(node.bounds[1], b.y0);
    widen_high(node.bounds[2], b.x1);
    widen_high(node.bounds[3], b.y1);
    for (auto [range, value] : {std::pair{&node.size, line_size(b, vertical_)},
                                std::pair{&node.start, line_start(b, vertical_)},
                                std::pair{&node.end, line_end(b, vertical_)},
                                std::pair{&node.centre, line_centre(b, vertical_)}}) {
      widen_low(range->lo, value);
      widen_high(range->hi, value);
    }
    node.min_pos = std::min(node.min_pos, items_[k]);
  }
  return node;
}

LineNeighbourIndex::Node LineNeighbourIndex::parent_over(std::uint32_t first,
                                                         std::uint32_t count) const {
  Node node = nodes_[first];
  node.first = first;
  node.count = count;
  node.leaf = false;
  node.shared_line = node.split_a = node.split_b = kNoBox;
  for (std::uint32_t k = first + 1; k < first + count; ++k) {
    const Node& child = nodes_[k];
    widen_low(node.bounds[0], child.bounds[0]);
    widen_low(node.bounds[1], child.bounds[1]);
    widen_high(node.bounds[2], child.bounds[2]);
    widen_high(node.bounds[3], child.bounds[3]);
    for (auto [range, from] : {std::pair{&node.size, &child.size},
                               std::pair{&node.start, &child.start},
                               std::pair{&node.end, &child.end},
                               std::pair{&node.centre, &child.centre}}) {
      widen_low(range->lo, from->lo);
      widen_high(range->hi, from->hi);
    }
    node.min_pos = std::min(node.min_pos, child.min_pos);
  }
  return node;
}

// Inlined: a search calls it for every child of every node it opens.
[[gnu::always_inline]] inline bool LineNeighbourIndex::may_hold(const Node& node,
                                                                const LTComponent& a, double d,
                                                                const PlaneBox& search) const {
  // The strict overlap test of one line, on the least and greatest coordinates.
  if (!(node.bounds[2] > search[0] && search[2] > node.bounds[0] &&
        node.bounds[3] > search[1] && search[3] > node.bounds[1])) {
    return false;
  }
  if (all_outside(node.size, line_size(a, vertical_), d)) return false;
  return !(all_outside(node.start, line_start(a, vertical_), d) &&
           all_outside(node.end, line_end(a, vertical_), d) &&
           all_outside(node.centre, line_centre(a, vertical_), d));
}

bool LineNeighbourIndex::still_split(const Node& node, BoxBuilder& builder) const {
  if (node.split_a == kNoBox) return false;
  const std::uint32_t box_a = builder.box_of(node.split_a);
  return box_a == kNoBox || box_a != builder.box_of(node.split_b);
}

std::uint32_t LineNeighbourIndex::shared_box(std::uint32_t id, BoxBuilder& builder) {
  Node& node = nodes_[id];
  if (node.shared_line != kNoBox) return builder.box_of(node.shared_line);
  if (still_split(node, builder)) return kNoBox;
  node.split_a = node.split_b = kNoBox;
  std::uint32_t box = kNoBox;
  std::uint32_t line = kNoBox;
  // Backwards, so that a line in no box, if any, is one of the last: it stays out of boxes the
  // longest and keeps the witness good.
  for (std::uint32_t k = node.first + node.count; k-- > node.first;) {
    std::uint32_t below = kNoBox;
    if (node.leaf) {
      below = items_[k];
    } else if (nodes_[k].shared_line != kNoBox) {
      below = nodes_[k].shared_line;
    } else {
      // Unknown below: split only when the child knows it is.
      if (still_split(nodes_[k], builder)) {
        node.split_a = nodes_[k].split_a;
        node.split_b = nodes_[k].split_b;
      }
      return kNoBox;
    }
    const std::uint32_t b = builder.box_of(below);
    if (b == kNoBox) {
      node.split_a = node.split_b = below;
      return kNoBox;
    }
    if (box != kNoBox && b != box) {
      node.split_a = line;
      node.split_b = below;
      return kNoBox;
    }
    box = b;
    line = below;
  }
  node.shared_line = line;
  return box;
}

void LineNeighbourIndex::find_first_per_box(std::uint32_t i, double d, const PlaneBox& search,
                                            BoxBuilder& builder,
                                            std::vector<std::uint32_t>& out) {
  if (nodes_.empty()) return;
  const std::uint32_t stamp = i + 1;
  // Whether box b already has a neighbour before position k.
  const auto met_before = [&](std::uint32_t b, std::uint32_t k) {
    return b != kNoBox && stamp_[b] == stamp && first_in_box_[b] < k;
  };
  const LTComponent& a = lines_[i];
  const auto matches = [&](std::uint32_t k) {
    const LTComponent& line = lines_[k];
    return strictly_overlaps(line.bbox(), search) &&
           lines_aligned(a, vertical_, line, vertical_, d);
  };
  // Line k, a match in box b, is the first of b met so far or comes before it.
  const auto meet = [&](std::uint32_t b, std::uint32_t k) {
    if (stamp_[b] != stamp) {
      stamp_[b] = stamp;
      first_in_box_[b] = k;
      boxes_met_.push_back(b);
    } else {
      first_in_box_[b] = std::min(first_in_box_[b], k);
    }
  };
  const std::size_t out_begin = out.size();
  boxes_met_.clear();
  stack_.clear();
  const auto root = static_cast<std::uint32_t>(nodes_.size() - 1);
  if (may_hold(nodes_[root], a, d, search)) stack_.push_back(root);
  while (!stack_.empty()) {
    const std::uint32_t id = stack_.back();
    stack_.pop_back();
    const Node& node = nodes_[id];
    const std::uint32_t shared = shared_box(id, builder);
    if (shared != kNoBox) {
      // All lines below are in one box: nothing to find below once the box has a match
      // before them, or once their first line matches.
      if (met_before(shared, node.min_pos)) continue;
      if (matches(node.min_pos)) {
        meet(shared, node.min_pos);
        continue;
      }
    }
    if (!node.leaf) {
      for (std::uint32_t k = node.first + node.count; k-- > node.first;) {
        if (may_hold(nodes_[k], a, d, search)) stack_.push_back(k);
      }
      continue;
    }
    for (std::uint32_t at = node.first; at < node.first + node.count; ++at) {
      const std::uint32_t k = items_[at];
      if (!matches(k)) continue;
      const std::uint32_t b = builder.box_of(k);
      if (met_before(b, k)) continue;
      if (b == kNoBox) {
        out.push_back(k);
      } else {
        meet(b, k);
      }
    }
  }
  for (std::uint32_t b : boxes_met_) out.push_back(first_in_box_[b]);
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(out_begin), out.end());
}

void LineNeighbourIndex::forget_shared_box(std::uint32_t k) {
  for (std::uint32_t id = leaf_of_[k]; id != kNoBox; id = nodes_[id].parent) {
    nodes_[id].shared_line = kNoBox;
  }
}

}  // namespace kordune
