/*
 * Runs the geometric search on copies of the boxes' coordinates, then moves the boxes themselves
 * into the groups the resulting tree describes. Slots indexed by node id hold each finished
 * element until its group, or the result, takes it.
 */
#include "core/layout/analysis/text_grouping.h"

#include <optional>
#include <utility>

namespace kordune {

TextGroupingResult group_textboxes_exact_owned(const LAParams& /*laparams*/,
                                               std::vector<TextBoxType> boxes,
                                               const HierarchyLimits& limits) {
  std::vector<TextBoxGeometry> geometry;
  geometry.reserve(boxes.size());
  for (const TextBoxType& box : boxes) {
    const LTComponent& c = box.box();
    geometry.push_back({Rect{c.x0, c.y0, c.x1, c.y1}, box.is_vertical()});
  }
  // The boxes are still untouched at this point, so a failed search can hand them back whole and
  // in order.
  const TextHierarchy hierarchy = group_textboxes_exact(geometry, limits);
  TextGroupingResult result;
  result.status = hierarchy.status;
  if (!hierarchy.ok()) {
    result.boxes = std::move(boxes);
    return result;
  }
  // Children always precede their group, so one pass in node order builds every group from
  // elements that are already complete.
  std::vector<std::optional<TextGroupElement>> slots(hierarchy.nodes.size());
  // Node ids below the box count are the input boxes, so box i belongs in slot i.
  for (std::size_t i = 0; i < boxes.size(); ++i) slots[i].emplace(std::move(boxes[i]));
  for (std::size_t id = boxes.size(); id < hierarchy.nodes.size(); ++id) {
    const HierarchyNode& node = hierarchy.nodes[id];
    std::vector<TextGroupElement> elements;
    elements.reserve(node.child_count);
    for (std::uint32_t child : node.child_ids()) {
      // A node has only one parent, so its element can be moved out and the slot emptied.
      elements.push_back(std::move(*slots[child]));
      slots[child].reset();
    }
    slots[id].emplace(LTTextGroup(std::move(elements), node.vertical));
  }
  result.groups.reserve(hierarchy.roots.size());
  for (std::uint32_t root : hierarchy.roots) {
    // Roots are groups even for a lone box, which the search wraps, so group() is dereferenced
    // unchecked.
    result.groups.push_back(std::move(*slots[root]->group()));
    slots[root].reset();
  }
  return result;
}

}  // namespace kordune
