// Reading order and numbering of a text-group tree.
#include "core/layout/types/textbox.h"

#include <algorithm>
#include <vector>

#include "core/layout/la_params.h"
#include "core/layout/types/reading_order_keys.h"

namespace kordune {
namespace {

void sort_elements(LTTextGroup& group, double bf) {
  auto key = [&](const TextGroupElement& element) {
    const LTComponent& b = element.box();
    return group.vertical ? tbrl_key(b.x0, b.x1, b.y1, bf) : lrtb_key(b.x0, b.y0, b.y1, bf);
  };
  std::stable_sort(group.elements.begin(), group.elements.end(),
                   [&](const TextGroupElement& a, const TextGroupElement& b) {
                     return less_nan_last(key(a), key(b));
                   });
}

}  // namespace

void LTTextGroup::analyze(const LAParams& laparams) {
  const double bf = laparams.boxes_flow.value_or(0.5);
  // A group's order depends only on its elements' boxes, so the groups may be taken in any
  // order; children first or not, the result is the same.
  std::vector<LTTextGroup*> pending{this};
  while (!pending.empty()) {
    LTTextGroup* group = pending.back();
    pending.pop_back();
    for (TextGroupElement& element : group->elements) {
      if (LTTextGroup* child = element.group()) {
        pending.push_back(child);
      } else {
        element.get_if<TextBoxType>()->analyze();
      }
    }
    sort_elements(*group, bf);
  }
}

std::vector<TextBoxType> LTTextGroup::collect_textboxes() const {
  std::vector<TextBoxType> boxes;
  for_each_textbox(*this, [&](const TextBoxType& box) { boxes.push_back(box); });
  return boxes;
}

void IndexAssigner::run(LTTextGroup& group) {
  for_each_textbox(group, [&](TextBoxType& box) { box.set_index(index++); });
}

}  // namespace kordune
