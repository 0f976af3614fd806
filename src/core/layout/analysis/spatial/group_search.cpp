#include "core/layout/analysis/spatial/group_search.h"

#include <algorithm>
#include <vector>

#include "core/layout/analysis/spatial/group_bounds.h"
#include "core/layout/analysis/spatial/group_other_ledger.h"

namespace kordune::spatial {
namespace {

// A copy of the queue's head (pushes move entries around), when the queue is not empty.
struct QueueHead {
  BestEntry entry;
  bool present = false;
};

QueueHead queue_head(const BestQueue& queue) {
  const BestEntry* head = queue.peek();
  return head == nullptr ? QueueHead{} : QueueHead{*head, true};
}

GroupOtherNodes current_nodes(const DynamicSpatialTree& tree, const FrontierEntry& entry) {
  const SpatialNode& a = tree.nodes()[entry.node_a];
  const SpatialNode& b = tree.nodes()[entry.node_b];
  return {entry.node_a, entry.node_b, a.is_leaf(), b.is_leaf(), a.count, b.count};
}

void expand_group_other_plain(const FrontierEntry& entry, FrontierBestParams& p) {
  const DynamicSpatialTree& tree = p.dynamic_tree;
  const GroupOtherNodes nodes = current_nodes(tree, entry);
  const std::uint32_t g = entry.group_idx;
  if (nodes.leaf_a && nodes.leaf_b) {
    if (!tree.contains_elem(nodes.a, g)) return;
    for (std::uint32_t e : tree.nodes()[nodes.b].element_indices) {
      if (e != g && !p.done[e]) push_element_pair(p, g, e);
    }
    return;
  }
  std::array<std::array<std::uint32_t, 2>, 2> children;
  const std::size_t count = split_group_other(tree, g, nodes, children);
  for (std::size_t k = 0; k < count; ++k) {
    const auto [a, b] = children[k];
    p.best_heap.push(BestEntry(
        group_other_entry(entry, a, b, tree.nodes()[a].stats, tree.nodes()[b].stats)));
  }
}

// Whether every pair of the group with an element under `node` is blocked, now and while both
// live: two live elements other than the group overlap the box that every such union holds
// (the group's box stretched to the node's innermost edges), so one of them, or what it merges
// into, lies in each union.
bool pairs_blocked(std::uint32_t group, std::uint32_t node, const FrontierBestParams& p) {
  const Rect& g = p.bboxes[group];
  const NodeExtent& extent = p.dynamic_tree.extent(node);
  const Rect core{std::min(g.x0, extent.max_x0), std::min(g.y0, extent.max_y0),
                  std::max(g.x1, extent.min_x1), std::max(g.y1, extent.min_y1)};
  return p.dynamic_tree.count_live_overlaps(core, group, group, 2, p.elements) >= 2;
}

}  // namespace

std::size_t split_group_other(const DynamicSpatialTree& tree, std::uint32_t group,
                              const GroupOtherNodes& nodes,
                              std::array<std::array<std::uint32_t, 2>, 2>& out) {
  const bool split_a = !nodes.leaf_a && nodes.count_a >= nodes.count_b;
  if (!split_a && nodes.leaf_b) return 0;
  const SpatialNode& split = tree.nodes()[split_a ? nodes.a : nodes.b];
  if (split.left_child == kNoNode || split.right_child == kNoNode) return 0;
  if (split_a) {
    // Every pair of this entry has the group as one element: follow only its branch.
    const bool left = tree.contains_elem(split.left_child, group);
    out[0] = {left ? split.left_child : split.right_child, nodes.b};
    return 1;
  }
  out[0] = {nodes.a, split.left_child};
  out[1] = {nodes.a, split.right_child};
  return 2;
}

FrontierEntry group_other_entry(const FrontierEntry& parent, std::uint32_t a, std::uint32_t b,
                                const NodeStats& stats_a, const NodeStats& stats_b) {
  return FrontierEntry::new_group_other(calc_dist_lower_bound(stats_a, stats_b), parent.lb_id1,
                                        parent.group_idx, stats_b, a, b);
}

void expand_group_other(const FrontierEntry& entry, FrontierBestParams& p) {
  if (p.done[entry.group_idx]) return;
  if (p.ledger != nullptr) {
    p.ledger->expand(entry, p);
  } else {
    expand_group_other_plain(entry, p);
  }
}

void expand_group_older(const FrontierEntry& entry, FrontierBestParams& p) {
  const std::uint32_t g = entry.group_idx;
  if (p.done[g]) return;
  const DynamicSpatialTree& tree = p.dynamic_tree;
  const std::vector<SpatialNode>& nodes = tree.nodes();
  if (!entry.set_aside && p.ledger != nullptr && pairs_blocked(g, entry.node_b, p)) {
    // Each pair of this search would be set aside when it came out: the search goes on among
    // the pairs set aside, in their order.
    FrontierEntry aside = entry;
    aside.set_aside = true;
    p.best_heap.push(BestEntry(aside));
    return;
  }
  // Entries that would come out before the current head are expanded at once: they change
  // nothing but the queue, so expanding one early only pushes its pairs early.
  const QueueHead head = queue_head(p.best_heap);
  std::vector<std::uint32_t> pending{entry.node_b};
  while (!pending.empty()) {
    const std::uint32_t node = pending.back();
    pending.pop_back();
    if (tree.live_min(node) >= g) continue;  // no live element made before the group
    const SpatialNode& here = nodes[node];
    if (here.is_leaf()) {
      const bool set_aside = entry.set_aside || pairs_blocked(g, node, p);
      for (std::uint32_t e : here.element_indices) {
        if (e >= g || p.done[e]) continue;
        push_element_pair(p, g, e, set_aside);
        // The older group's own search may push the pair the other way round, which would then
        // come first: look at that search when the queue gets there.
        if (p.ledger == nullptr || !p.ledger->is_group(e)) continue;
        const std::int64_t reverse =
            dist_key_from_geom(p.bboxes[e], p.areas[e], p.bboxes[g], p.areas[g]);
        if (reverse <= dist_key_from_geom(p.bboxes[g], p.areas[g], p.bboxes[e], p.areas[e])) {
          FrontierEntry check = FrontierEntry::new_other_check(
              reverse, static_cast<std::uint32_t>(p.py_ids[e]), e,
              static_cast<std::uint32_t>(p.py_ids[g]), g);
          check.set_aside = set_aside;
          p.best_heap.push(BestEntry(check));
        }
      }
      continue;
    }
    for (const std::uint32_t child : {here.left_child, here.right_child}) {
      if (tree.live_min(child) >= g) continue;
      FrontierEntry next = FrontierEntry::new_group_older(
          group_pair_lower_bound(p.bboxes[g], p.areas[g], nodes[child].stats), entry.lb_id1, g,
          child);
      next.set_aside = entry.set_aside;
      if (head.present && comes_before(BestEntry(next), head.entry)) {
        pending.push_back(child);
      } else {
        p.best_heap.push(BestEntry(next));
      }
    }
  }
}

}  // namespace kordune::spatial
