#include "core/layout/analysis/spatial/frontier_expansion.h"

#include "core/layout/analysis/spatial/group_other_ledger.h"
#include "core/layout/analysis/spatial/group_search.h"

namespace kordune::spatial {
namespace {

std::uint32_t id32(std::uint64_t id) { return static_cast<std::uint32_t>(id); }

void push_initial(FrontierBestParams& p, std::uint32_t node_a, std::uint32_t node_b) {
  const NodeStats& a = p.initial_nodes[node_a].stats;
  const NodeStats& b = p.initial_nodes[node_b].stats;
  const auto entry = FrontierEntry::new_initial(calc_dist_lower_bound(a, b), a, b, node_a, node_b);
  if (entry) p.best_heap.push(BestEntry(*entry));
}

void push_pair(FrontierBestParams& p, std::uint32_t elem1, std::uint32_t elem2,
               std::int64_t dist, bool set_aside = false) {
  GroupHeapEntry pair;
  pair.skip_isany = set_aside;
  pair.dist = dist;
  pair.id1 = id32(p.py_ids[elem1]);
  pair.id2 = id32(p.py_ids[elem2]);
  pair.elem1_idx = elem1;
  pair.elem2_idx = elem2;
  p.best_heap.push(BestEntry(pair));
}

std::int64_t distance(const FrontierBestParams& p, std::uint32_t first, std::uint32_t second) {
  return dist_key_from_geom(p.bboxes[first], p.areas[first], p.bboxes[second], p.areas[second]);
}

// The box every live box of a leaf holds (the intersection of their boxes), if there is one.
bool common_box(const LeafElements& list, const FrontierBestParams& p, Rect& out) {
  NodeExtent extent;
  for (std::uint32_t e : list) {
    if (!p.done[e]) extent.add(p.bboxes[e]);
  }
  out = Rect{extent.max_x0, extent.max_y0, extent.min_x1, extent.min_y1};
  return out.x0 <= out.x1 && out.y0 <= out.y1;
}

// Whether every pair of live boxes the two leaves stand for is blocked, now and while both live:
// each union holds both boxes, so both leaves' common boxes; when three live elements overlap
// that, one that is neither box of a pair, or what it merges into, lies in its union. Asked in
// the bounded mode only.
bool leaf_pairs_blocked(const LeafElements& list_a, const LeafElements& list_b, bool same,
                        const FrontierBestParams& p) {
  if (p.ledger == nullptr) return false;
  Rect core_a;
  Rect core_b;
  const bool has_a = common_box(list_a, p, core_a);
  const bool has_b = !same && common_box(list_b, p, core_b);
  if (!has_a && !has_b) return false;
  const Rect core = has_a && has_b ? bbox_union(core_a, core_b) : (has_a ? core_a : core_b);
  return p.dynamic_tree.count_live_overlaps(core, kNoNode, kNoNode, 3, p.elements) >= 3;
}

// Both nodes are leaves of the static tree: push the pairs of input boxes they stand for.
void push_leaf_pairs(const FrontierEntry& entry, const SpatialNode& leaf_a,
                     const SpatialNode& leaf_b, FrontierBestParams& p) {
  const LeafElements& list_a = leaf_a.element_indices;
  const LeafElements& list_b = leaf_b.element_indices;
  const bool set_aside = leaf_pairs_blocked(list_a, list_b, entry.node_a == entry.node_b, p);
  if (entry.node_a == entry.node_b) {
    // Pairs inside one leaf keep the leaf's order, whatever their ids.
    for (std::size_t i = 0; i < list_a.size(); ++i) {
      const std::uint32_t ei = list_a[i];
      for (std::size_t j = i + 1; j < list_a.size(); ++j) {
        const std::uint32_t ej = list_a[j];
        if (p.done[ei] || p.done[ej]) continue;
        push_pair(p, ei, ej, distance(p, ei, ej), set_aside);
      }
    }
    return;
  }
  for (std::uint32_t ei : list_a) {
    if (p.done[ei]) continue;
    for (std::uint32_t ej : list_b) {
      if (p.done[ej]) continue;
      const std::int64_t d = distance(p, ei, ej);
      if (p.py_ids[ei] < p.py_ids[ej]) {
        push_pair(p, ei, ej, d, set_aside);
      } else {
        push_pair(p, ej, ei, d, set_aside);
      }
    }
  }
}

bool frontier_is_spent(const FrontierEntry& entry, std::span<const std::uint8_t> done,
                       std::span<const std::uint32_t> initial_live) {
  if (entry.mode == PairMode::kOtherCheck) return done[entry.group_idx] || done[entry.node_a];
  if (entry.mode != PairMode::kInitialIJ) return done[entry.group_idx] != 0;
  if (entry.node_a == entry.node_b) return initial_live[entry.node_a] < 2;
  return initial_live[entry.node_a] == 0 || initial_live[entry.node_b] == 0;
}

// The queue reached the place of the pair (old, young). A blocked pair stays blocked while both
// live, so the pair, if the old group's search pushed it, would only be set aside here: the
// question waits until the pairs set aside get there.
void check_other_pair(const FrontierEntry& entry, FrontierBestParams& p) {
  if (p.ledger == nullptr) return;
  const std::uint32_t old = entry.group_idx;
  const std::uint32_t young = entry.node_a;
  if (!entry.set_aside &&
      p.dynamic_tree.any_live_overlap(bbox_union(p.bboxes[old], p.bboxes[young]), old, young,
                                      p.elements)) {
    FrontierEntry aside = entry;
    aside.set_aside = true;
    p.best_heap.push(BestEntry(aside));
    return;
  }
  p.ledger->resolve(old, young, p);
}

}  // namespace

bool entry_is_spent(const BestEntry& entry, std::span<const std::uint8_t> done,
                    std::span<const std::uint32_t> initial_live) {
  if (entry.kind() == EntryKind::kFrontier) {
    return frontier_is_spent(entry.frontier(), done, initial_live);
  }
  const GroupHeapEntry pair = entry.pair();
  return done[pair.elem1_idx] != 0 || done[pair.elem2_idx] != 0;
}

void push_element_pair(FrontierBestParams& p, std::uint32_t first, std::uint32_t second,
                       bool set_aside) {
  push_pair(p, first, second, distance(p, first, second), set_aside);
}

void expand_frontier_best(const FrontierEntry& entry, FrontierBestParams& p) {
  // Everything a spent entry would push is dropped unused when it comes out.
  if (frontier_is_spent(entry, p.done, p.initial_live)) return;
  if (entry.mode == PairMode::kGroupOther) {
    expand_group_other(entry, p);
    return;
  }
  if (entry.mode == PairMode::kGroupOlder) {
    expand_group_older(entry, p);
    return;
  }
  if (entry.mode == PairMode::kOtherCheck) {
    check_other_pair(entry, p);
    return;
  }
  const std::vector<SpatialNode>& nodes = p.initial_nodes;
  const SpatialNode& node_a = nodes[entry.node_a];
  const SpatialNode& node_b = nodes[entry.node_b];
  if (node_a.is_leaf() && node_b.is_leaf()) {
    push_leaf_pairs(entry, node_a, node_b, p);
    return;
  }
  const bool split_a = !node_a.is_leaf() && node_a.count >= node_b.count;
  const SpatialNode& split = nodes[split_a ? entry.node_a : entry.node_b];
  if (split.left_child == kNoNode || split.right_child == kNoNode) return;
  const std::uint32_t left = split.left_child;
  const std::uint32_t right = split.right_child;
  if (entry.node_a == entry.node_b) {
    push_initial(p, left, left);
    push_initial(p, right, right);
    push_initial(p, left, right);
  } else {
    // The child takes node_a's place whichever node was split.
    const std::uint32_t other = split_a ? entry.node_b : entry.node_a;
    push_initial(p, left, other);
    push_initial(p, right, other);
  }
}

}  // namespace kordune::spatial
