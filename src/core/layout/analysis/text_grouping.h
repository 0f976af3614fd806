// The reading-order hierarchy over a page's text boxes, as layout groups: the boxes go into
// the search of text_hierarchy.h by their bounding boxes and kinds, and the tree it returns is
// built into LTTextGroup objects holding the boxes themselves. The container analysis then puts
// each root group into reading order (LTTextGroup::analyze), numbers its boxes (IndexAssigner)
// and collects them (LTTextGroup::collect_textboxes).
#pragma once

#include <vector>

#include "core/layout/analysis/text_hierarchy.h"
#include "core/layout/la_params.h"
#include "core/layout/types/textbox.h"

namespace kordune {

struct TextGroupingResult {
  HierarchyStatus status = HierarchyStatus::kBuilt;
  // When built: the root groups (one for any non-empty page), elements in merge order.
  std::vector<LTTextGroup> groups;
  // When not built: the boxes, given back in their order, for the order without a boxes flow.
  std::vector<TextBoxType> boxes;
};

// Consumes `boxes` (the container's boxes, in its box order). `laparams` is not read: the
// merging does not depend on it. No boxes give no groups.
TextGroupingResult group_textboxes_exact_owned(const LAParams& laparams,
                                               std::vector<TextBoxType> boxes,
                                               const HierarchyLimits& limits = {});

}  // namespace kordune
