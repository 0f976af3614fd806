// The dynamic bounding-volume tree of the text-box hierarchy. It starts as the static tree's
// shape over the input boxes and receives every group the hierarchy makes. Nodes are never
// removed and never change their index: a leaf that reaches 9 elements becomes an inner node
// in place and its halves are appended as two new leaves, so node indices held by queued
// search entries stay valid. Every walk is a loop over the parent links.
//
// Besides each node's statistics, the tree keeps per node what the bounded group searches read
// (group_search.h): the extremes of its elements' own boxes (`NodeExtent`) and the smallest and
// largest index among its live elements.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "core/layout/analysis/spatial/node_stats.h"
#include "core/layout/analysis/spatial/spatial_node.h"

namespace kordune::spatial {

// Extremes over the elements under a node, each taken over the elements' own boxes: the
// largest left and bottom edges, the smallest right and top edges, the largest width and height
// and the smallest area. Only ever widened: merged elements stay counted, as in the statistics.
struct NodeExtent {
  double max_x0 = -std::numeric_limits<double>::infinity();
  double max_y0 = -std::numeric_limits<double>::infinity();
  double min_x1 = std::numeric_limits<double>::infinity();
  double min_y1 = std::numeric_limits<double>::infinity();
  double max_w = -std::numeric_limits<double>::infinity();
  double max_h = -std::numeric_limits<double>::infinity();
  double min_area = std::numeric_limits<double>::infinity();

  void add(const Rect& box);
  void add(const NodeExtent& other);
};

// A node's statistics and element count as they stood from `stamp` on.
struct NodeVersion {
  std::uint32_t stamp = 0;
  std::uint32_t count = 0;
  Rect bbox;
  double min_w = 0.0;
  double min_h = 0.0;
  double max_area = 0.0;
};

// Stands for "no live element" in the per-node index range.
inline constexpr std::uint32_t kNoLive = UINT32_MAX;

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
  // How many such elements there are, counting no further than `enough`.
  std::uint32_t count_live_overlaps(const Rect& query, std::uint32_t skip1, std::uint32_t skip2,
                                    std::uint32_t enough, std::span<const BBoxId> elements) const;

  // From here on every change of a node's statistics or count is kept with the current stamp
  // (set_stamp, 0 at first), so that the tree can be read as it stood at an earlier stamp.
  void keep_history();
  void set_stamp(std::uint32_t stamp) { stamp_ = stamp; }
  // The node as it stood at `stamp`: its last version stamped at or before it. The node must
  // have existed then.
  const NodeVersion& version_at(std::uint32_t node, std::uint32_t stamp) const;
  // The stamp from which the node exists.
  std::uint32_t born_at(std::uint32_t node) const { return history_[node].front().stamp; }
  // Whether the node was a leaf at `stamp`: it had not been split by then.
  bool leaf_at(std::uint32_t node, std::uint32_t stamp) const;

  const std::vector<SpatialNode>& nodes() const { return nodes_; }
  const NodeExtent& extent(std::uint32_t node) const { return extent_[node]; }
  // The smallest and largest index of a live element under `node`; kNoLive and 0 when none is.
  std::uint32_t live_min(std::uint32_t node) const { return live_min_[node]; }
  std::uint32_t live_max(std::uint32_t node) const { return live_max_[node]; }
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
  // Appends the per-node summaries of a new node (a leaf listing `list`, or an inner node whose
  // summaries are filled from its children afterwards).
  void append_summaries(const LeafElements& list, std::span<const BBoxId> elements);
  void summarize_leaf(std::uint32_t leaf, std::span<const BBoxId> elements);
  void summarize_inner(std::uint32_t node);
  void refresh_live_range(std::uint32_t leaf);
  void record(std::uint32_t node);

  std::vector<SpatialNode> nodes_;
  std::vector<std::uint32_t> parents_;    // kNoNode for the root
  std::vector<std::uint32_t> elem_leaf_;  // per element index
  std::vector<std::uint8_t> live_;        // per element index
  std::vector<std::uint32_t> live_count_;  // per node: live elements in the subtree
  std::vector<std::uint32_t> live_min_;    // per node: smallest live element index, or kNoLive
  std::vector<std::uint32_t> live_max_;    // per node: largest live element index, or 0
  std::vector<NodeExtent> extent_;         // per node
  bool keep_history_ = false;
  std::uint32_t stamp_ = 0;
  std::vector<std::vector<NodeVersion>> history_;  // per node, in stamp order
  std::vector<std::uint32_t> split_stamp_;         // per node: when it became inner
  mutable std::vector<std::uint32_t> search_stack_;
  std::uint32_t root_ = kNoNode;
  std::vector<std::pair<std::int64_t, std::uint32_t>> sort_scratch_;
};

}  // namespace kordune::spatial
