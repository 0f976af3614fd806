#include "core/layout/types/container.h"

#include <memory>
#include <utility>

namespace kordune {
namespace {

// The container of a figure or page item, or null for any other kind.
LTLayoutContainer* nested_container(LTItem& item) {
  if (LTFigure* figure = item.figure()) return &figure->container;
  if (LTPage* page = item.page()) return &page->container;
  return nullptr;
}

// Moves the figure and page items of `items` onto `pending`, leaving moved-from items behind.
void take_nested(std::vector<LTItem>& items, std::vector<LTItem>& pending) {
  for (LTItem& item : items) {
    if (nested_container(item)) pending.push_back(std::move(item));
  }
}

}  // namespace

LTLayoutContainer::LTLayoutContainer(const LTLayoutContainer& other)
    : component(other.component), groups(other.groups) {
  // Each work item is a source container and its copy, whose items are still to be filled.
  std::vector<std::pair<const LTLayoutContainer*, LTLayoutContainer*>> work{{&other, this}};
  while (!work.empty()) {
    const auto [from, to] = work.back();
    work.pop_back();
    to->items.reserve(from->items.size());
    for (const LTItem& item : from->items) {
      if (const LTFigure* figure = item.figure()) {
        Owned<LTFigure> copy(std::unique_ptr<LTFigure>(new LTFigure(*figure, ItemsLeftOut{})));
        work.emplace_back(&figure->container, &copy->container);
        to->items.emplace_back(std::move(copy));
      } else if (const LTPage* page = item.page()) {
        Owned<LTPage> copy(std::unique_ptr<LTPage>(new LTPage(*page, ItemsLeftOut{})));
        work.emplace_back(&page->container, &copy->container);
        to->items.emplace_back(std::move(copy));
      } else {
        to->items.push_back(item);
      }
    }
  }
}

LTLayoutContainer& LTLayoutContainer::operator=(const LTLayoutContainer& other) {
  if (this != &other) *this = LTLayoutContainer(other);
  return *this;
}

LTLayoutContainer::~LTLayoutContainer() {
  // Every nested figure or page is detached before it is destroyed, so no destructor below
  // this one meets a nested container of its own.
  std::vector<LTItem> pending;
  take_nested(items, pending);
  while (!pending.empty()) {
    LTItem item = std::move(pending.back());
    pending.pop_back();
    take_nested(nested_container(item)->items, pending);
  }
}

LTFigure::LTFigure(std::string name, const PlaneBox& rect, const Matrix& matrix)
    : container(PlaneBox{}), name(std::move(name)), matrix(matrix) {
  const Rect box = apply_matrix_rect(matrix, Rect{rect[0], rect[1], rect[0] + rect[2],
                                                  rect[1] + rect[3]});
  container.component.set_bbox({box.x0, box.y0, box.x1, box.y1});
}

}  // namespace kordune
