// Reading order of the text-box hierarchy: every group's children sorted by a key that mixes
// horizontal and vertical position in the proportion of the boxes flow (NaN keys last, equal
// keys in their order), then the boxes numbered depth first. Works on the neutral tree of
// text_hierarchy.h, in place and without recursion; the layout groups themselves have the same
// operations (LTTextGroup::analyze, IndexAssigner).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/layout/analysis/text_hierarchy.h"

namespace kordune {

// Sorts the children of every group under `root` into reading order, in place: left to right
// and top to bottom in a horizontal group, top to bottom and right to left in a vertical one,
// by keys mixing both directions in the proportion `boxes_flow` (0.5 when absent).
void analyze_text_group(TextHierarchy& hierarchy, std::uint32_t root,
                        std::optional<double> boxes_flow);

// Numbers the boxes under a group depth first, in element order, from `next_index` on, which
// it leaves at the number after the last one given.
void assign_reading_indices(TextHierarchy& hierarchy, std::uint32_t root,
                            std::int32_t& next_index);

// The container analysis's calling order: each root, in order, is analysed and then numbered,
// the numbers running on from one root to the next. Does nothing unless the hierarchy is built.
void analyze_text_hierarchy(TextHierarchy& hierarchy, std::optional<double> boxes_flow);

// The input boxes in reading order (ascending `index`): the order in which the container
// collects its boxes from the roots.
std::vector<std::uint32_t> boxes_in_reading_order(const TextHierarchy& hierarchy);

}  // namespace kordune
