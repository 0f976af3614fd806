#include "core/layout/types/textbox.h"

#include <utility>

namespace kordune {
namespace {

// Moves the groups held by `elements` onto `pending`, leaving moved-from elements behind.
void take_subgroups(std::vector<TextGroupElement>& elements,
                    std::vector<Owned<LTTextGroup>>& pending) {
  for (TextGroupElement& element : elements) {
    auto* group = element.get_if<Owned<LTTextGroup>>();
    if (group && group->get()) pending.push_back(std::move(*group));
  }
}

}  // namespace

TextGroupElement::TextGroupElement(LTTextGroup group)
    : TaggedUnion(Owned<LTTextGroup>(std::move(group))) {}

bool TextGroupElement::is_vertical() const {
  if (const LTTextGroup* g = group()) return g->vertical;
  return get_if<TextBoxType>()->is_vertical();
}

const LTComponent& TextGroupElement::box() const {
  if (const LTTextGroup* g = group()) return g->component;
  return get_if<TextBoxType>()->box();
}

LTTextGroup* TextGroupElement::group() {
  auto* owned = get_if<Owned<LTTextGroup>>();
  return owned ? owned->get() : nullptr;
}

const LTTextGroup* TextGroupElement::group() const {
  const auto* owned = get_if<Owned<LTTextGroup>>();
  return owned ? owned->get() : nullptr;
}

LTTextGroup::LTTextGroup(std::vector<TextGroupElement> elements, bool vertical)
    : elements(std::move(elements)), vertical(vertical) {
  for (const TextGroupElement& element : this->elements) component.extend(element.bbox());
}

LTTextGroup::LTTextGroup(const LTTextGroup& other)
    : component(other.component), vertical(other.vertical) {
  // Each work item is a source group and its copy, whose elements are still to be filled.
  std::vector<std::pair<const LTTextGroup*, LTTextGroup*>> work{{&other, this}};
  while (!work.empty()) {
    const auto [from, to] = work.back();
    work.pop_back();
    to->elements.reserve(from->elements.size());
    for (const TextGroupElement& element : from->elements) {
      const LTTextGroup* child = element.group();
      if (!child) {
        to->elements.push_back(element);
        continue;
      }
      Owned<LTTextGroup> copy(
          std::unique_ptr<LTTextGroup>(new LTTextGroup(*child, ElementsLeftOut{})));
      work.emplace_back(child, copy.get());
      to->elements.emplace_back(std::move(copy));
    }
  }
}

LTTextGroup& LTTextGroup::operator=(const LTTextGroup& other) {
  if (this != &other) *this = LTTextGroup(other);
  return *this;
}

LTTextGroup::~LTTextGroup() {
  // Every nested group is detached before it is destroyed, so no destructor below this one
  // meets a group of its own.
  std::vector<Owned<LTTextGroup>> pending;
  take_subgroups(elements, pending);
  while (!pending.empty()) {
    Owned<LTTextGroup> group = std::move(pending.back());
    pending.pop_back();
    take_subgroups(group->elements, pending);
  }
}

}  // namespace kordune
