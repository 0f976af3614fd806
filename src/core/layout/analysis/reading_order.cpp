#include "core/layout/analysis/reading_order.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace kordune {
namespace {

// Left to right, top to bottom: smaller keys come first.
double lrtb_key(const Rect& b, double bf) {
  return std::fma(1.0 - bf, b.x0, -((b.y0 + b.y1) * (1.0 + bf)));
}

// Top to bottom, right to left: smaller keys come first.
double tbrl_key(const Rect& b, double bf) {
  return std::fma(-(1.0 + bf), b.x0 + b.x1, -(b.y1 * (1.0 - bf)));
}

// A strict weak order: NaN keys after every number, equal keys (and two NaNs) tied.
bool key_before(double a, double b) { return !std::isnan(a) && (std::isnan(b) || a < b); }

void sort_children(TextHierarchy& hierarchy, HierarchyNode& group, double bf) {
  const std::size_t count = group.child_count;
  std::array<std::pair<double, std::uint32_t>, 2> keyed{};
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint32_t child = group.children[k];
    const Rect& box = hierarchy.nodes[child].bbox;
    keyed[k] = {group.vertical ? tbrl_key(box, bf) : lrtb_key(box, bf), child};
  }
  std::stable_sort(keyed.begin(), keyed.begin() + count,
                   [](const auto& a, const auto& b) { return key_before(a.first, b.first); });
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

void IndexAssigner::run(TextHierarchy& hierarchy, std::uint32_t root) {
  // Pre-order: children are pushed last first, so the first child is numbered first.
  std::vector<std::uint32_t> pending{root};
  while (!pending.empty()) {
    const std::uint32_t id = pending.back();
    pending.pop_back();
    const HierarchyNode& node = hierarchy.nodes[id];
    if (node.is_leaf()) {
      hierarchy.index[id] = index++;
      continue;
    }
    const std::span<const std::uint32_t> children = node.child_ids();
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(*it);
  }
}

void analyze_text_hierarchy(TextHierarchy& hierarchy, std::optional<double> boxes_flow) {
  if (!hierarchy.ok()) return;
  IndexAssigner assigner;
  for (std::uint32_t root : hierarchy.roots) {
    analyze_text_group(hierarchy, root, boxes_flow);
    assigner.run(hierarchy, root);
  }
}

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
