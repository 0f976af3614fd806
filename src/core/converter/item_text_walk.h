// The plain-text pieces of a layout tree, in item order: a character's or annotation's text, a
// text line's display text, a text box's text followed by "\n"; pages and figures give their
// children's pieces; graphics and images give nothing. Text groups are not read.
//
// Nested pages and figures are walked with an explicit stack, so any depth fits.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "core/layout/types/item.h"

namespace kordune {

namespace detail {

// Emits the pieces of one item; a page or figure is pushed on `stack` instead.
template <class Emit>
void emit_item_text(const LTItem& item, std::vector<const std::vector<LTItem>*>& stack,
                    Emit& emit) {
  switch (item.kind()) {
    case LTItemKind::Char:
      emit(std::string_view(item.get_if<LTChar>()->text));
      break;
    case LTItemKind::Anno:
      emit(std::string_view(item.get_if<LTAnno>()->text));
      break;
    case LTItemKind::TextLine:
      emit(std::string_view(item.get_if<TextLineType>()->get_text()));
      break;
    case LTItemKind::TextBox:
      emit(std::string_view(item.get_if<TextBoxType>()->get_text()));
      emit(std::string_view("\n"));
      break;
    case LTItemKind::Figure:
      stack.push_back(&item.figure()->container.items);
      break;
    case LTItemKind::Page:
      stack.push_back(&item.page()->container.items);
      break;
    case LTItemKind::Curve:
    case LTItemKind::Line:
    case LTItemKind::Rect:
    case LTItemKind::Image:
      break;
  }
}

template <class Emit>
void walk_item_text(std::vector<const std::vector<LTItem>*> stack, Emit& emit) {
  // Each frame is a list of items still to render; the next item is taken off its front.
  std::vector<std::size_t> next(stack.size(), 0);
  while (!stack.empty()) {
    const std::vector<LTItem>& items = *stack.back();
    std::size_t& index = next.back();
    if (index == items.size()) {
      stack.pop_back();
      next.pop_back();
      continue;
    }
    const LTItem& item = items[index++];
    const std::size_t depth = stack.size();
    emit_item_text(item, stack, emit);
    if (stack.size() != depth) next.push_back(0);
  }
}

}  // namespace detail

template <class Emit>
void for_each_item_text(const LTLayoutContainer& container, Emit&& emit) {
  detail::walk_item_text({&container.items}, emit);
}

template <class Emit>
void for_each_item_text(const LTItem& item, Emit&& emit) {
  std::vector<const std::vector<LTItem>*> stack;
  detail::emit_item_text(item, stack, emit);
  if (!stack.empty()) detail::walk_item_text(std::move(stack), emit);
}

}  // namespace kordune
