// The searches that pair a group with the other elements of the dynamic tree, expanded when
// one of their frontier entries reaches the head of the hierarchy's queue.
//
// Plain: a GroupOther entry pairs its group with every element under its second node, bounding
// each node pair by calc_dist_lower_bound. That bound subtracts the group's whole area, so for a
// large group it stays low almost everywhere and the search reaches nearly every live element
// at once: the cost of a page grows with the square of its boxes.
//
// Bounded (tame geometry, group_bounds.h): the same merges, found with less work.
// - A GroupOlder search pairs the group with the elements made before it, bounded by the
//   group's own box (group_pair_lower_bound), so it reaches only the elements near the group.
//   Where every such pair is blocked for good (two live elements overlap the box all their
//   unions hold), the entry or the leaf's pairs go straight among the pairs set aside, where the
//   plain search would have put them when they came out.
// - What the GroupOther search decides on its own, its pairs with younger groups that come out
//   before their own pair with it, is kept lazily by GroupOtherLedger: for each pair the
//   GroupOlder search finds whose other way round would come first, an OtherCheck entry with
//   that pair's key has the ledger replay the old group's search when the queue gets there
//   (among the pairs set aside when the pair is blocked by then).
// The entries the plain search does not have (GroupOlder, OtherCheck) change nothing but the
// queue, so every pair comes out in the same order and the merges are the same.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/layout/analysis/spatial/best_entry.h"
#include "core/layout/analysis/spatial/frontier_expansion.h"

namespace kordune::spatial {

void expand_group_other(const FrontierEntry& entry, FrontierBestParams& params);
void expand_group_older(const FrontierEntry& entry, FrontierBestParams& params);

// The nodes of a GroupOther entry, and how they stood when it came out.
struct GroupOtherNodes {
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  bool leaf_a = true;
  bool leaf_b = true;
  std::uint32_t count_a = 0;
  std::uint32_t count_b = 0;
};

// The node pairs (a, b) a GroupOther entry of `group` expands into when neither is a leaf: the
// larger node is split (node a on a tie), node a towards the group only. None when the node to
// split was a leaf.
std::size_t split_group_other(const DynamicSpatialTree& tree, std::uint32_t group,
                              const GroupOtherNodes& nodes,
                              std::array<std::array<std::uint32_t, 2>, 2>& out);

// A GroupOther entry of `parent`'s group over (a, b), bounded by the statistics given.
FrontierEntry group_other_entry(const FrontierEntry& parent, std::uint32_t a, std::uint32_t b,
                                const NodeStats& stats_a, const NodeStats& stats_b);

}  // namespace kordune::spatial
