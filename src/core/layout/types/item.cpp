/*
 * Puts figures and pages into the item union behind Owned, and hands them back as plain pointers.
 */
#include "core/layout/types/item.h"

#include <type_traits>
#include <utility>

namespace kordune {

// Lists of items and elements grow by moving them, never by copying whole subtrees.
static_assert(std::is_nothrow_move_constructible_v<LTItem>);
// A std::vector that reallocates copies its elements if their move might throw.
static_assert(std::is_nothrow_move_constructible_v<TextGroupElement>);
static_assert(std::is_nothrow_move_constructible_v<TextLineElement>);

// Taken by value: a caller's named figure is copied once, a temporary is moved.
LTItem::LTItem(LTFigure figure) : TaggedUnion(Owned<LTFigure>(std::move(figure))) {}

LTItem::LTItem(LTPage page) : TaggedUnion(Owned<LTPage>(std::move(page))) {}

// The item keeps ownership; null lets callers test the kind and fetch in one step.
LTFigure* LTItem::figure() {
  auto* owned = get_if<Owned<LTFigure>>();
  return owned ? owned->get() : nullptr;
}

const LTFigure* LTItem::figure() const {
  const auto* owned = get_if<Owned<LTFigure>>();
  return owned ? owned->get() : nullptr;
}

LTPage* LTItem::page() {
  auto* owned = get_if<Owned<LTPage>>();
  return owned ? owned->get() : nullptr;
}

const LTPage* LTItem::page() const {
  const auto* owned = get_if<Owned<LTPage>>();
  return owned ? owned->get() : nullptr;
}

}  // namespace kordune
