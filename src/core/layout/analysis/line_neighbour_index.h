// LineNeighbourIndex: the lines of one kind in a packed tree, for the neighbour search of the
// line-to-box pass. A search reports, for line i, the lines that can change its box: the first
// aligned neighbour (by position) of every box, and every aligned neighbour in no box yet. The
// other neighbours of a box would only repeat what its first one brings in.
//
// Cost: nodes carry the bounds of their lines (box, size, both edges and centre along the
// line), so a search only opens nodes that may hold a neighbour; a node whose lines all sit in
// one box is closed once that box has its first neighbour before the node's first line. Lines
// drawn many times at one spot end up in one box after a few steps, and the search then opens
// about one path of the tree instead of every copy, which keeps the pass near linear. Lines
// that overlap line i in boxes of their own, without being aligned with it, are still tested
// one by one where the node bounds cannot tell them apart; the result is exact at every size.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/layout/analysis/box_builder.h"
#include "core/layout/types/component.h"

namespace kordune {

class LineNeighbourIndex {
 public:
  // Indexes the lines at `positions` of `lines`, all of the kind `vertical`. `lines` must
  // outlive the index.
  LineNeighbourIndex(std::span<const LTComponent> lines, bool vertical,
                     std::span<const std::uint32_t> positions);

  // Appends to `out`, in ascending position, the lines that strictly overlap `search` and are
  // aligned with line i within d, keeping only the first of each of `builder`'s boxes.
  void find_first_per_box(std::uint32_t i, double d, const PlaneBox& search,
                          BoxBuilder& builder, std::vector<std::uint32_t>& out);

  // Line k left the box it shared with other lines: the nodes over it no longer share one box.
  void forget_shared_box(std::uint32_t k);

 private:
  struct Range {
    double lo, hi;  // NaN values left out; empty: lo = +inf, hi = -inf
  };
  struct Node {
    PlaneBox bounds;  // least x0 and y0, greatest x1 and y1
    Range size, start, end, centre;
    std::uint32_t min_pos;
    std::uint32_t first, count;  // children, or items for a leaf
    std::uint32_t parent;
    std::uint32_t shared_line;  // a line below, when all lines below share one box; else kNoBox
    // Two lines below that were in different boxes, or twice a line in none: while that still
    // holds, the lines below share no box, found without looking at them all again.
    std::uint32_t split_a, split_b;
    bool leaf;
  };

  void build_levels(std::span<const std::uint32_t> positions);
  Node leaf_over(std::uint32_t first, std::uint32_t count) const;
  Node parent_over(std::uint32_t first, std::uint32_t count) const;
  bool may_hold(const Node& node, const LTComponent& a, double d, const PlaneBox& search) const;
  // The box all lines below `node` share, found again when unknown; kNoBox when they do not.
  std::uint32_t shared_box(std::uint32_t node, BoxBuilder& builder);
  bool still_split(const Node& node, BoxBuilder& builder) const;

  std::span<const LTComponent> lines_;
  bool vertical_;
  std::vector<std::uint32_t> items_;    // positions, leaf by leaf
  std::vector<Node> nodes_;             // level by level from the leaves; the root last
  std::vector<std::uint32_t> leaf_of_;  // by position
  std::vector<std::uint32_t> first_in_box_, stamp_;  // by box, for the search under way
  std::vector<std::uint32_t> boxes_met_, stack_;
};

}  // namespace kordune
