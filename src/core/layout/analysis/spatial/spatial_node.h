// The static bounding-volume tree of the text-box hierarchy: a binary tree over an element
// list, built once. A node with 9 or more elements splits its list, sorted by element centre
// along the longer side of its box, at the median (the first half rounded down goes left);
// smaller lists become leaves. Nodes are numbered in pre-order. Building is iterative, so a
// degenerate list cannot exhaust the stack.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/layout/analysis/spatial/node_stats.h"

namespace kordune::spatial {

inline constexpr std::uint32_t kNoNode = UINT32_MAX;
// Leaves hold at most this many elements; a leaf that reaches one more is split.
inline constexpr std::size_t kMaxLeafElements = 8;

// The element indices of a leaf, in their defined order, stored inline: a leaf holds at most
// kMaxLeafElements, plus the one that makes it split.
class LeafElements {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint32_t operator[](std::size_t k) const { return items_[k]; }
  const std::uint32_t* begin() const { return items_.data(); }
  const std::uint32_t* end() const { return items_.data() + size_; }
  std::span<const std::uint32_t> span() const { return {items_.data(), size_}; }
  bool contains(std::uint32_t element) const;
  // False, and nothing stored, when the list is full.
  bool push_back(std::uint32_t element);
  void assign(std::span<const std::uint32_t> elements);
  void clear() { size_ = 0; }

 private:
  std::array<std::uint32_t, kMaxLeafElements + 1> items_{};
  std::uint32_t size_ = 0;
};

struct SpatialNode {
  std::uint32_t left_child = kNoNode;  // both children present in an inner node, absent in a leaf
  std::uint32_t right_child = kNoNode;
  NodeStats stats;
  LeafElements element_indices;  // a leaf's elements; empty in an inner node
  std::uint32_t count = 0;       // elements in the subtree

  bool is_leaf() const { return left_child == kNoNode; }
  std::uint32_t element_count() const { return count; }

  // Appends the subtree over `indices` (not empty, consumed) to `nodes` and returns the index
  // of its root. With `parents`, each new node's parent is appended to it as well, the
  // subtree root's being `root_parent`.
  static std::uint32_t build_range(std::span<const BBoxId> elements,
                                   std::vector<std::uint32_t> indices,
                                   std::vector<SpatialNode>& nodes,
                                   std::vector<std::uint32_t>* parents = nullptr,
                                   std::uint32_t root_parent = kNoNode);
};

// Sorts `indices` stably by the centre x of each element's box when the box `extent` is at
// least as wide as it is tall, else by the centre y (also when its width or height is NaN).
// Centres compare by the total order, NaN last. `scratch` is reused between calls.
void sort_by_centre(std::span<const BBoxId> elements, const Rect& extent,
                    std::span<std::uint32_t> indices,
                    std::vector<std::pair<std::int64_t, std::uint32_t>>& scratch);

}  // namespace kordune::spatial
