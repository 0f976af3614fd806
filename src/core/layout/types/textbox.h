// Text boxes and text groups: LTTextBoxHorizontal and LTTextBoxVertical (lines of one kind,
// with their number in reading order), the union TextBoxType, and LTTextGroup, a node of the
// reading-order hierarchy whose elements are boxes or nested groups (TextGroupElement), with
// its reading order and box numbering (IndexAssigner). Every walk over a group tree is a loop.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "core/layout/types/component.h"
#include "core/layout/types/owned.h"
#include "core/layout/types/tagged_union.h"
#include "core/layout/types/textline.h"

namespace kordune {

struct LAParams;

class LTTextBoxHorizontal : public Positioned<LTTextBoxHorizontal> {
 public:
  LTComponent component;
  std::vector<LTTextLineHorizontal> lines;
  std::int32_t index = -1;  // the number in reading order; -1 until numbered

  LTTextBoxHorizontal() = default;  // the empty box, no lines

  // Grows the box to include the line's, then appends the line.
  void add(LTTextLineHorizontal line);
  // Sorts the lines stably by y1, greatest first (NaN keys last).
  void analyze();
  // The lines' texts (each reordered on its own), in line order.
  std::string get_text() const;
  const LTComponent& box() const { return component; }
};

class LTTextBoxVertical : public Positioned<LTTextBoxVertical> {
 public:
  LTComponent component;
  std::vector<LTTextLineVertical> lines;
  std::int32_t index = -1;

  LTTextBoxVertical() = default;

  void add(LTTextLineVertical line);
  // Sorts the lines stably by x1, greatest first (NaN keys last).
  void analyze();
  std::string get_text() const;
  const LTComponent& box() const { return component; }
};

enum class TextBoxKind : std::uint8_t { Horizontal, Vertical };

class TextBoxType : public TaggedUnion<TextBoxKind, LTTextBoxHorizontal, LTTextBoxVertical>,
                    public Positioned<TextBoxType> {
 public:
  using TaggedUnion::TaggedUnion;
  bool is_vertical() const { return kind() == TextBoxKind::Vertical; }
  const LTComponent& box() const;
  std::int32_t index() const;
  void set_index(std::int32_t index);
  void analyze();
  std::string get_text() const;
};

class LTTextGroup;

enum class TextGroupElementKind : std::uint8_t { Box, Group };

// A box, or a group the element owns. Copies are deep.
class TextGroupElement : public TaggedUnion<TextGroupElementKind, TextBoxType, Owned<LTTextGroup>>,
                         public Positioned<TextGroupElement> {
 public:
  using TaggedUnion::TaggedUnion;
  TextGroupElement(LTTextGroup group);
  // A vertical box, or a group whose `vertical` is set.
  bool is_vertical() const;
  const LTComponent& box() const;
  // The group held, or null for a box.
  LTTextGroup* group();
  const LTTextGroup* group() const;
};

class LTTextGroup : public Positioned<LTTextGroup> {
 public:
  LTComponent component;
  std::vector<TextGroupElement> elements;
  bool vertical = false;  // reads top to bottom, right to left

  // The box is the union of the elements' boxes, started from the empty box.
  LTTextGroup(std::vector<TextGroupElement> elements, bool vertical);

  // Copying and destroying walk the tree with a work list, not by recursion, so a hierarchy of
  // any depth fits the stack.
  LTTextGroup(const LTTextGroup& other);
  LTTextGroup& operator=(const LTTextGroup& other);
  LTTextGroup(LTTextGroup&&) noexcept = default;
  LTTextGroup& operator=(LTTextGroup&&) noexcept = default;
  ~LTTextGroup();

  bool is_vertical() const { return vertical; }
  const LTComponent& box() const { return component; }

  // Puts the group and everything under it into reading order, in place: each box's lines
  // (the box's analyze), and each group's elements, sorted stably by the reading-order key of
  // their boxes with the boxes flow of `laparams` (0.5 when absent): left to right and top to
  // bottom in a horizontal group, top to bottom and right to left in a vertical one. NaN keys
  // go last; equal keys keep their order.
  void analyze(const LAParams& laparams);
  // Copies of the boxes under the group, depth first, in element order.
  std::vector<TextBoxType> collect_textboxes() const;

 private:
  struct ElementsLeftOut {};
  LTTextGroup(const LTTextGroup& other, ElementsLeftOut)
      : component(other.component), vertical(other.vertical) {}
};

// Numbers the boxes under a group depth first, in element order: each box gets `index`, which
// then grows by one. One assigner serves all the root groups of a page, so numbers run on.
struct IndexAssigner {
  std::int32_t index = 0;
  void run(LTTextGroup& group);
};

// Calls `visit` on each box under `group` (an LTTextGroup, const or not), depth first, in
// element order.
template <typename Group, typename Visit>
void for_each_textbox(Group& group, Visit&& visit) {
  using Element =
      std::conditional_t<std::is_const_v<Group>, const TextGroupElement, TextGroupElement>;
  std::vector<Element*> pending;  // elements still to visit, the next one last
  auto push_children = [&](Group& parent) {
    for (auto it = parent.elements.rbegin(); it != parent.elements.rend(); ++it) {
      pending.push_back(&*it);
    }
  };
  push_children(group);
  while (!pending.empty()) {
    Element* element = pending.back();
    pending.pop_back();
    if (Group* child = element->group()) {
      push_children(*child);
    } else {
      visit(*element->template get_if<TextBoxType>());
    }
  }
}

}  // namespace kordune
