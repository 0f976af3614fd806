// The dynamic bounding-volume tree of the text-box hierarchy. It starts as the static tree's
// shape over the input boxes and receives every group the hierarchy makes. Nodes are never
// removed and never change their index: a leaf that reaches 9 elements becomes an inner node
// in place and its halves are appended as two new leaves, so node indices held by queued
// search entries stay valid. Every walk is a loop over the parent links.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/layout/analysis/spatial/node_stats.h"
#include "core/layout/analysis/spatial/spatial_node.h"

namespace kordune::spatial {

class DynamicSpatialTree {
 public:
  // A tree over every element of the list (which may be empty).
  static DynamicSpatialTree build(std::span<const BBoxId> elements);

  // Inserts element `element` with `bbox` and `id`; `elements` already lists it. Returns the
  // leaf that now holds it.
  std::uint32_t insert(std::uint32_t element, const Rect& bbox, std::uint64_t id,
                       std::span<const BBoxId> elements);

  // Whether `node` lies on the path from the element's leaf up to the root.
  bool contains_elem(std::uint32_t node, std::uint32_t element) const;

  // Every element starts live; a merged element is marked spent, once.
  void mark_spent(std::uint32_t element);

  // Whether a live element other than `skip1` and `skip2` strictly overlaps `query` (touching
  // boxes do not overlap; a NaN coordinate never does). Subtrees without a live element are
  // not entered.
  bool any_live_overlap(const Rect& query, std::uint32_t skip1, std::uint32_t skip2,
                        std::span<const BBoxId> elements) const;

  const std::vector<SpatialNode>& nodes() const { return nodes_; }
  std::uint32_t root() const { return root_; }
  std::uint32_t parent(std::uint32_t node) const { return parents_[node]; }
  std::uint32_t leaf_of(std::uint32_t element) const { return elem_leaf_[element]; }

 private:
  std::uint32_t choose_leaf(const Rect& bbox) const;
  // Splits a leaf listing more than kMaxLeafElements; returns the new leaf holding `element`.
  std::uint32_t split_leaf(std::uint32_t leaf, std::uint32_t element,
                           std::span<const BBoxId> elements);
  void update_ancestors(std::uint32_t leaf);
  void rebuild_elem_leaf();
  void set_elem_leaf(std::uint32_t element, std::uint32_t leaf);
  std::uint32_t live_in(const LeafElements& list) const;

  std::vector<SpatialNode> nodes_;
  std::vector<std::uint32_t> parents_;    // kNoNode for the root
  std::vector<std::uint32_t> elem_leaf_;  // per element index
  std::vector<std::uint8_t> live_;        // per element index
  std::vector<std::uint32_t> live_count_;  // per node: live elements in the subtree
  mutable std::vector<std::uint32_t> search_stack_;
  std::uint32_t root_ = kNoNode;
  std::vector<std::pair<std::int64_t, std::uint32_t>> sort_scratch_;
};

}  // namespace kordune::spatial
