// Expansion of a frontier entry that reached the head of the hierarchy's queue: the larger of
// its two nodes is split one level (entries for its children), or, when both nodes are leaves,
// the concrete element pairs are pushed. Node pairs whose bound never reaches the head are
// never opened, so far-apart boxes are usually never paired.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/layout/analysis/spatial/best_entry.h"
#include "core/layout/analysis/spatial/best_queue.h"
#include "core/layout/analysis/spatial/dynamic_spatial_tree.h"
#include "core/layout/analysis/spatial/spatial_node.h"

namespace kordune::spatial {

class GroupOtherLedger;

// What one expansion reads (the element tables are indexed by element index) and the queue
// it pushes to. All borrowed for the duration of one call.
struct FrontierBestParams {
  const std::vector<SpatialNode>& initial_nodes;
  std::span<const std::uint32_t> initial_live;  // per static node: input boxes not yet merged
  const DynamicSpatialTree& dynamic_tree;
  std::span<const Rect> bboxes;
  std::span<const double> areas;
  std::span<const std::uint64_t> py_ids;
  std::span<const std::uint8_t> done;
  BestQueue& best_heap;
  std::span<const BBoxId> elements;  // the element list the dynamic tree indexes
  // Set in the bounded mode (group_search.h, tame geometry only): groups search with GroupOlder
  // entries, and their GroupOther searches are kept lazily here.
  GroupOtherLedger* ledger = nullptr;
};

void expand_frontier_best(const FrontierEntry& entry, FrontierBestParams& params);

// Pushes the pair (first, second) with its distance (first's area fused), set aside when asked.
void push_element_pair(FrontierBestParams& params, std::uint32_t first, std::uint32_t second,
                       bool set_aside = false);

// Whether an entry can no longer push anything, now or later: a pair with a merged element, a
// group's searches once the group is merged, a search among input boxes with no pair of
// unmerged boxes left under its nodes (the static tree never gains elements).
bool entry_is_spent(const BestEntry& entry, std::span<const std::uint8_t> done,
                    std::span<const std::uint32_t> initial_live);

}  // namespace kordune::spatial
