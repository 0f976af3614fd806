// The pieces of the container analysis (LTLayoutContainer::analyze) that have a meaning of
// their own: the box order used without a boxes flow, and the adapter that turns the text-box
// hierarchy into layout groups.
#pragma once

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "core/layout/analysis/text_hierarchy.h"
#include "core/layout/la_params.h"
#include "core/layout/types/container.h"
#include "core/layout/types/textbox.h"

namespace kordune {

// x truncated toward zero into a signed 64-bit integer, saturating at both ends; NaN gives 0.
std::int64_t saturating_trunc(double x);

// The order of boxes without a boxes flow, ascending: vertical boxes first, right to left and
// then top to bottom; then horizontal boxes, top to bottom and then left to right; positions
// count in thousandths of a unit.
using BoxOrderKey = std::tuple<int, std::int64_t, std::int64_t>;
BoxOrderKey box_order_key(const TextBoxType& box);

// Orders boxes as the analysis does without a boxes flow: each box's lines, then the boxes by
// box_order_key (stable). Indices stay -1.
void order_boxes_without_flow(std::vector<TextBoxType>& boxes);

// Orders boxes with a boxes flow: builds the reading-order hierarchy over them, puts each root
// group into reading order and numbers its boxes, and returns the root groups, leaving `boxes`
// as the groups' boxes in ascending number. When the hierarchy gives up (too many candidate
// pairs, or a failed internal check) it orders the boxes as without a boxes flow instead and
// returns nothing. With TextGroups::kDropped the boxes move out of the groups, in the same
// order, and nothing is returned.
std::optional<std::vector<LTTextGroup>> order_boxes_by_flow(
    std::vector<TextBoxType>& boxes, const LAParams& laparams, const HierarchyLimits& limits = {},
    TextGroups text_groups = TextGroups::kKept);

}  // namespace kordune
