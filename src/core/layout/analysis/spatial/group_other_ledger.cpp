#include "core/layout/analysis/spatial/group_other_ledger.h"

#include <algorithm>
#include <array>

#include "core/layout/analysis/spatial/group_bounds.h"
#include "core/layout/analysis/spatial/group_search.h"

namespace kordune::spatial {
namespace {

NodeStats stats_at(const DynamicSpatialTree& tree, std::uint32_t node, std::uint32_t stamp) {
  const NodeVersion& v = tree.version_at(node, stamp);
  NodeStats stats = tree.nodes()[node].stats;  // ids never change once a node has elements
  stats.bbox = v.bbox;
  stats.min_w = v.min_w;
  stats.min_h = v.min_h;
  stats.max_area = v.max_area;
  return stats;
}

}  // namespace

void GroupOtherLedger::start(const FrontierEntry& first, std::uint32_t group) {
  if (created_at_.size() <= group) created_at_.resize(group + 1, 0);
  created_at_[group] = now();
  waiting_[slot(group, first.node_b)] = {first.node_a, now(), first.lb_dist};
}

void GroupOtherLedger::wait(const FrontierEntry& entry, std::uint32_t since,
                            const FrontierBestParams& p) {
  const std::uint32_t g = entry.group_idx;
  if (p.dynamic_tree.live_max(entry.node_b) <= g) {
    // No live younger element under it: if some recorded entry after `since` comes after every
    // bound the entry can lead to, all of it came out before, and nothing is left to push.
    const std::int64_t ceiling = group_search_bound_ceiling(
        p.bboxes[g], p.areas[g], p.dynamic_tree.extent(entry.node_b));
    if (pops_.first_after(since, OrderKey{false, ceiling, UINT64_MAX}) != PopRecord::kNone) {
      return;
    }
  }
  waiting_[slot(g, entry.node_b)] = {entry.node_a, since, entry.lb_dist};
}

void GroupOtherLedger::push_younger_pairs(std::uint32_t group, std::uint32_t leaf,
                                          std::uint32_t stamp, FrontierBestParams& p) const {
  const DynamicSpatialTree& tree = p.dynamic_tree;
  // The leaf listed then what its subtree holds now of the elements that existed then.
  std::vector<std::uint32_t> pending{leaf};
  while (!pending.empty()) {
    const std::uint32_t node = pending.back();
    pending.pop_back();
    if (tree.live_max(node) <= group) continue;
    const SpatialNode& here = tree.nodes()[node];
    if (!here.is_leaf()) {
      pending.push_back(here.right_child);
      pending.push_back(here.left_child);
      continue;
    }
    for (std::uint32_t e : here.element_indices) {
      if (e > group && !p.done[e] && created_at_[e] <= stamp) push_element_pair(p, group, e);
    }
  }
}

bool GroupOtherLedger::passed_before(std::uint32_t old, std::uint32_t young,
                                     const FrontierBestParams& p) const {
  const std::uint32_t born = created_at_[old];
  const DynamicSpatialTree& tree = p.dynamic_tree;
  // The lowest node on the young group's path that existed when the old group was made; it was
  // a leaf then, or its child on the path would have existed too.
  auto lowest = path_.begin();
  while (tree.born_at(*lowest) > born) ++lowest;
  const std::uint32_t node = *lowest;
  // Every entry of old's search on the way down to that node is bounded from nodes holding old
  // and nodes holding all the node held then; statistics only widen, and a bound only grows
  // from a node to its children, so none exceeds old alone against the node as it was.
  const std::int64_t ceiling = calc_dist_lower_bound(
      NodeStats::from_bbox_and_id(p.bboxes[old], p.py_ids[old]), stats_at(tree, node, born));
  const std::uint32_t out = pops_.first_after(born, OrderKey{false, ceiling, UINT64_MAX});
  // All of them came out before `out`, so the search reached the node, still a leaf, before the
  // young group existed.
  return out != PopRecord::kNone && out < created_at_[young] && tree.leaf_at(node, out);
}

void GroupOtherLedger::resolve(std::uint32_t old, std::uint32_t young, FrontierBestParams& p) {
  const DynamicSpatialTree& tree = p.dynamic_tree;
  // The young group's path, from its leaf up.
  path_.clear();
  for (std::uint32_t at = tree.leaf_of(young); at != kNoNode; at = tree.parent(at)) {
    path_.push_back(at);
  }
  if (passed_before(old, young, p)) return;
  std::uint32_t node_b = kNoNode;
  Waiting waiting;
  for (const std::uint32_t at : path_) {
    const auto found = waiting_.find(slot(old, at));
    if (found == waiting_.end()) continue;
    node_b = at;
    waiting = found->second;
    waiting_.erase(found);
    break;
  }
  // Nothing waits on the path: the search has passed the young group's leaf before the group
  // existed, or an entry in the queue covers it.
  if (node_b == kNoNode) return;
  FrontierEntry entry = FrontierEntry::new_group_other(
      waiting.lb_dist, static_cast<std::uint32_t>(p.py_ids[old]), old,
      tree.nodes()[node_b].stats, waiting.node_a, node_b);
  std::uint32_t since = waiting.since;
  for (;;) {
    const std::uint32_t out = pops_.first_after(since, BestEntry(entry).order_key());
      if (out == PopRecord::kNone) {
      p.best_heap.push(BestEntry(entry));  // still waiting
      return;
    }
    // It came out just before recorded entry `out`, with the tree as it stood then.
    const bool leaf_a = tree.leaf_at(entry.node_a, out);
    const bool leaf_b = tree.leaf_at(entry.node_b, out);
    if (leaf_a && leaf_b) {
      push_younger_pairs(old, entry.node_b, out, p);
      return;
    }
    const GroupOtherNodes nodes{entry.node_a,
                                entry.node_b,
                                leaf_a,
                                leaf_b,
                                tree.version_at(entry.node_a, out).count,
                                tree.version_at(entry.node_b, out).count};
    std::array<std::array<std::uint32_t, 2>, 2> children;
    const std::size_t count = split_group_other(tree, old, nodes, children);
    // The node that is not split keeps its statistics for both children.
    const NodeStats stats_a = stats_at(tree, entry.node_a, out);
    const NodeStats stats_b = stats_at(tree, entry.node_b, out);
    FrontierEntry next;
    bool on_path = false;
    for (std::size_t k = 0; k < count; ++k) {
      const auto [a, b] = children[k];
      const FrontierEntry child = group_other_entry(
          entry, a, b, a == entry.node_a ? stats_a : stats_at(tree, a, out),
          b == entry.node_b ? stats_b : stats_at(tree, b, out));
      if (!on_path && std::find(path_.begin(), path_.end(), b) != path_.end()) {
        next = child;
        on_path = true;
      } else {
        wait(child, out, p);
      }
    }
    if (!on_path) return;
    entry = next;
    since = out;
  }
}

void GroupOtherLedger::expand(const FrontierEntry& entry, FrontierBestParams& p) {
  const DynamicSpatialTree& tree = p.dynamic_tree;
  const std::uint32_t g = entry.group_idx;
  const SpatialNode& node_a = tree.nodes()[entry.node_a];
  const SpatialNode& node_b = tree.nodes()[entry.node_b];
  const GroupOtherNodes nodes{entry.node_a,  entry.node_b,  node_a.is_leaf(),
                              node_b.is_leaf(), node_a.count, node_b.count};
  if (nodes.leaf_a && nodes.leaf_b) {
    if (!tree.contains_elem(nodes.a, g)) return;
    // Pairs with older elements are the GroupOlder search's.
    for (std::uint32_t e : node_b.element_indices) {
      if (e > g && !p.done[e]) push_element_pair(p, g, e);
    }
    return;
  }
  std::array<std::array<std::uint32_t, 2>, 2> children;
  const std::size_t count = split_group_other(tree, g, nodes, children);
  for (std::size_t k = 0; k < count; ++k) {
    const auto [a, b] = children[k];
    const FrontierEntry child =
        group_other_entry(entry, a, b, tree.nodes()[a].stats, tree.nodes()[b].stats);
    // Towards live younger elements the search goes on in the queue; elsewhere it waits here.
    if (tree.live_max(b) > g) {
      p.best_heap.push(BestEntry(child));
    } else {
      waiting_[slot(g, b)] = {a, now(), child.lb_dist};
    }
  }
}

}  // namespace kordune::spatial
