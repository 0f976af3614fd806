// Walks over layout items and text groups with explicit stacks, so that figures, nested pages
// and group hierarchies of any depth fit the call stack (the layout types copy and destroy them
// the same way).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/layout/types/item.h"

namespace kordune::converter_detail {

// Calls `enter(item)` for every item in order. `enter` returns the children to walk before the
// next item (a figure's, a nested page's), or nothing; `leave(item)` follows the last child of
// an item whose children were walked.
template <class Enter, class Leave>
void walk_items(std::span<const LTItem> items, Enter&& enter, Leave&& leave) {
  struct Frame {
    const LTItem* owner;
    std::span<const LTItem> items;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{nullptr, items, 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.items.size()) {
      const LTItem* owner = top.owner;
      stack.pop_back();
      if (owner) leave(*owner);
      continue;
    }
    const LTItem& item = top.items[top.next++];
    std::optional<std::span<const LTItem>> children = enter(item);
    if (children) stack.push_back(Frame{&item, *children, 0});
  }
}

// For each group in order, depth first: `enter(group)`, then for each element in order either
// `box(text box)` or the same walk over a nested group, then `leave(group)`.
template <class Enter, class Leave, class Box>
void walk_groups(std::span<const LTTextGroup> groups, Enter&& enter, Leave&& leave, Box&& box) {
  struct Frame {
    const LTTextGroup* group;
    std::size_t next;
  };
  std::vector<Frame> stack;
  for (const LTTextGroup& root : groups) {
    enter(root);
    stack.push_back(Frame{&root, 0});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.group->elements.size()) {
        const LTTextGroup* done = top.group;
        stack.pop_back();
        leave(*done);
        continue;
      }
      const TextGroupElement& element = top.group->elements[top.next++];
      if (const LTTextGroup* nested = element.group()) {
        enter(*nested);
        stack.push_back(Frame{nested, 0});
      } else if (const TextBoxType* text_box = element.get_if<TextBoxType>()) {
        box(*text_box);
      }
    }
  }
}

}  // namespace kordune::converter_detail
