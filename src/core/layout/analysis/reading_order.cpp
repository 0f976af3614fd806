/*
 * Sorts the children of each group by a position key, then walks the tree depth first to number
 * its leaves. The walks share one pattern: an explicit stack seeded with a root, popped until
 * empty. Sorting a root has to come before numbering it, because the numbers follow the child
 * order stored in the groups. The final list of boxes repeats that walk, so it agrees with the
 * numbers once the analysis has run.
 */
#include "core/layout/analysis/reading_order.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/layout/types/component.h"
#include "core/layout/types/reading_order_keys.h"

namespace kordune {
namespace {

// Keys are computed before anything moves, and the ids are written back from the sorted copies.
// The buffer has two slots, so a group may have at most two children.
void sort_children(TextHierarchy& hierarchy, HierarchyNode& group, double bf) {
  const std::size_t count = group.child_count;
  std::array<std::pair<double, std::uint32_t>, 2> keyed{};
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t child = group.children[k];
    const Rect& box = hierarchy.nodes[child].bbox;
    const double key = group.vertical ? tbrl_key(box.x0, box.x1, box.y1, bf)
                                      : lrtb_key(box.x0, box.y0, box.y1, bf);
    keyed[k] = {key, child};
  }
  // Stops at `count`: with a single child, the zero-filled spare slot would otherwise sort in as
  // child 0.
  std::stable_sort(keyed.begin(), keyed.begin() + count,
                   [](const auto& a, const auto& b) { return less_nan_last(a.first, b.first); });
  for (std::size_t k = 0; k < count; ++k) group.children[k] = keyed[k].second;
}

}  // namespace

void analyze_text_group(TextHierarchy& hierarchy, std::uint32_t root,
                        std::optional<double> boxes_flow) {
  const double bf = boxes_flow.value_or(0.5);
  // Each group's order depends only on its children's boxes, so any visiting order will do.
  std::vector<std::uint32_t> pending{root};
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    HierarchyNode& node = hierarchy.nodes[id];
    if (node.is_leaf()) continue;
    sort_children(hierarchy, node, bf);
    for (std::uint32_t child : node.child_ids()) pending.push_back(child);
  }
}

void assign_reading_indices(TextHierarchy& hierarchy, std::uint32_t root,
                            std::int32_t& next_index) {
  // Pre-order: children are pushed last first, so the first child is numbered first.
  std::vector<std::uint32_t> pending{root};
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    const HierarchyNode& node = hierarchy.nodes[id];
    if (node.is_leaf()) {
      // With root 4 = [3, 2] and group 3 = [1, 0], the leaves are popped as 1, 0, 2, so index[1] =
      // 0, index[0] = 1 and index[2] = 2.
      hierarchy.index[id] = next_index++;
      continue;
    }
    const std::span<const std::uint32_t> children = node.child_ids();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

void analyze_text_hierarchy(TextHierarchy& hierarchy, std::optional<double> boxes_flow) {
  if (!hierarchy.ok()) return;
  std::int32_t next_index = 0;
  for (std::uint32_t root : hierarchy.roots) {
    analyze_text_group(hierarchy, root, boxes_flow);
    assign_reading_indices(hierarchy, root, next_index);
  }
}

// Reads the stored child order, not the values in `index`, whose size only sets the reservation.
// Before the analysis it would return the boxes in unsorted child order.
std::vector<std::uint32_t> boxes_in_reading_order(const TextHierarchy& hierarchy) {
  std::vector<std::uint32_t> order;
  order.reserve(hierarchy.index.size());
  for (std::uint32_t root : hierarchy.roots) {
    std::vector<std::uint32_t> pending{root};
    while (!pending.empty()) {
      const std::uint32_t id = pending.back();
      pending.pop_back();
      const HierarchyNode& node = hierarchy.nodes[id];
      if (node.is_leaf()) {
        order.push_back(id);
        continue;
      }
      const std::span<const std::uint32_t> children = node.child_ids();
      for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
    }
  }
  return order;
}

}  // namespace kordune
