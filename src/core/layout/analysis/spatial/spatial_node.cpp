/*
 * Builds the static tree from a flat index list, using a stack of pending ranges instead of
 * recursion. Each range becomes a node with its statistics; a range too long for a leaf is then
 * sorted in place by element centre and cut in two. Both halves go back on the stack with the
 * node's number, so that they can hook themselves to it once they are created.
 */
#include "core/layout/analysis/spatial/spatial_node.h"

#include <algorithm>
#include <utility>

#include "core/layout/analysis/spatial/float_order.h"

namespace kordune::spatial {

bool LeafElements::contains(std::uint32_t element) const {
  return std::find(begin(), end(), element) != end();
}

bool LeafElements::push_back(std::uint32_t element) {
  // The array has kMaxLeafElements + 1 = 9 slots, so a ninth element is still stored and a tenth
  // is refused.
  if (size_ == items_.size()) return false;
  items_[size_++] = element;
  return true;
}

void LeafElements::assign(std::span<const std::uint32_t> elements) {
  // Elements beyond the capacity are dropped; build_range passes at most 8.
  size_ = static_cast<std::uint32_t>(std::min(elements.size(), items_.size()));
  std::copy_n(elements.begin(), size_, items_.begin());
}

void sort_by_centre(std::span<const BBoxId> elements, const Rect& extent,
                    std::span<std::uint32_t> indices,
                    std::vector<std::pair<std::int64_t, std::uint32_t>>& scratch) {
  const double w = extent.x1 - extent.x0;
  const double h = extent.y1 - extent.y0;
  const bool by_x = w >= h;
  scratch.clear();
  for (std::uint32_t e : indices) {
    const Rect& b = elements[e].bbox;
    const double centre = by_x ? (b.x0 + b.x1) * 0.5 : (b.y0 + b.y1) * 0.5;
    // The sort compares integer keys, because raw doubles would break the strict weak ordering it
    // needs as soon as one centre is NaN.
    scratch.emplace_back(f64_total_key(centre), e);
  }
  std::stable_sort(scratch.begin(), scratch.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t k = 0; k < indices.size(); ++k) indices[k] = scratch[k].second;
}

std::uint32_t SpatialNode::build_range(std::span<const BBoxId> elements,
                                       std::vector<std::uint32_t> indices,
                                       std::vector<SpatialNode>& nodes,
                                       std::vector<std::uint32_t>* parents,
                                       std::uint32_t root_parent) {
  // A pending subtree: the index range it covers and where its root hangs.
  struct Task {
    std::size_t lo = 0;
    std::size_t hi = 0;
    std::uint32_t parent = kNoNode;  // kNoNode: the root of this build
    bool is_right = false;
  };
  const auto root = static_cast<std::uint32_t>(nodes.size());
  std::vector<Task> pending{{0, indices.size(), kNoNode, false}};
  std::vector<std::pair<std::int64_t, std::uint32_t>> scratch;
  while (!pending.empty()) {
    const Task task = pending.back();
    pending.pop_back();
    // A view into `indices`, which is never resized here. Sorting it reorders this range alone,
    // and the two child tasks then read the new order.
    const std::span<std::uint32_t> list(indices.data() + task.lo, task.hi - task.lo);
    const auto index = static_cast<std::uint32_t>(nodes.size());
    SpatialNode node;
    node.stats = stats_of_elements(elements, list);
    node.count = static_cast<std::uint32_t>(list.size());
    if (list.size() <= kMaxLeafElements) node.element_indices.assign(list);
    nodes.push_back(node);
    if (parents != nullptr) parents->push_back(task.parent == kNoNode ? root_parent : task.parent);
    // The parent is reached by number, since push_back may have moved the nodes.
    if (task.parent != kNoNode) {
      (task.is_right ? nodes[task.parent].right_child : nodes[task.parent].left_child) = index;
    }
    if (list.size() <= kMaxLeafElements) continue;
    sort_by_centre(elements, node.stats.bbox, list, scratch);
    // The range 0..9 gives mid = 4: four elements go left and five right. With at least 9 elements
    // neither half is empty, as stats_of_elements requires.
    const std::size_t mid = task.lo + list.size() / 2;
    // Pre-order numbering: the left subtree is built completely before the right one.
    pending.push_back({mid, task.hi, index, true});
    pending.push_back({task.lo, mid, index, false});
  }
  return root;
}

}  // namespace kordune::spatial
