// PlaneStaticTree: a packed R-tree over boxes, bulk-loaded once in Hilbert-curve order with
// 16 entries per node, searched depth-first with a caller-owned stack so that a search need not
// allocate. It backs the bulk-loaded part of a Plane.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace kordune {

class PlaneStaticTree {
 public:
  using Box = std::array<double, 4>;  // x0, y0, x1, y1
  static constexpr std::size_t kNodeSize = 16;

  // Indexes `boxes`; the entry for boxes[i] reports item index i. Each box enters as given
  // (x0, y0 as its lower corner, x1, y1 as its upper corner), inverted or not. Node boxes
  // ignore NaN coordinates, so a box holding NaN never hides its neighbours.
  explicit PlaneStaticTree(std::span<const Box> boxes);

  std::size_t item_count() const { return item_count_; }
  // Entries of all levels: the capacity a search stack needs so that it never grows.
  std::size_t entry_count() const { return boxes_.size(); }

  // Calls visit(item index) for every item whose box meets `query` (touching counts), until
  // visit returns true; the result says whether it did. `stack` is scratch space: cleared
  // first, and it never grows beyond entry_count(), so reserving that much avoids allocation.
  template <class Visit>
  bool search(const Box& query, std::vector<std::size_t>& stack, Visit&& visit) const {
    stack.clear();
    if (boxes_.empty()) return false;
    std::size_t node = boxes_.size() - 1;  // the root: a node of one entry
    for (;;) {
      const std::size_t end = std::min(node + kNodeSize, level_end(node));
      const bool leaf_level = node < item_count_;
      for (std::size_t pos = node; pos < end; ++pos) {
        const Box& box = boxes_[pos];
        if (!(box[2] >= query[0] && query[2] >= box[0] && box[3] >= query[1] &&
              query[3] >= box[1])) {
          continue;
        }
        if (leaf_level) {
          if (visit(links_[pos])) return true;
        } else {
          stack.push_back(links_[pos]);
        }
      }
      if (stack.empty()) return false;
      node = stack.back();
      stack.pop_back();
    }
  }

 private:
  // The end of the level holding position `pos`.
  std::size_t level_end(std::size_t pos) const {
    for (std::size_t end : level_ends_) {
      if (pos < end) return end;
    }
    return boxes_.size();
  }

  std::size_t item_count_ = 0;
  // All entries, level by level from the items up to the root; an entry's box covers what it
  // links to. Leaf entries link to an item index, the others to the first entry of a child node.
  std::vector<Box> boxes_;
  std::vector<std::size_t> links_;
  std::vector<std::size_t> level_ends_;
};

}  // namespace kordune
