// Text lines: LTTextLineHorizontal and LTTextLineVertical with their elements (characters and
// the word spaces and line end the grouping inserts), the union TextLineType, and the display
// text of a line's elements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/layout/types/character.h"
#include "core/layout/types/component.h"
#include "core/layout/types/tagged_union.h"

namespace kordune {

enum class TextLineElementKind : std::uint8_t { Char, Anno };

// A character of a line, or a virtual character (word space, line end).
class TextLineElement : public TaggedUnion<TextLineElementKind, LTChar, LTAnno> {
 public:
  using TaggedUnion::TaggedUnion;
  std::string_view get_text() const;
};

// The elements of one line, read like a const std::vector. Copies of a line share them: a page
// with text groups holds each of its boxes twice (in its items and in its groups), and the
// characters are the bulk of a page. The one change, an append, first copies a shared list.
class LineElements {
 public:
  LineElements() = default;
  LineElements(std::vector<TextLineElement> elements);

  const std::vector<TextLineElement>& list() const { return list_ ? *list_ : empty_list(); }
  operator std::span<const TextLineElement>() const { return list(); }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }
  std::size_t size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const TextLineElement& operator[](std::size_t i) const { return list()[i]; }
  const TextLineElement& front() const { return list().front(); }
  const TextLineElement& back() const { return list().back(); }

  void push_back(TextLineElement element);

 private:
  static const std::vector<TextLineElement>& empty_list();

  std::shared_ptr<std::vector<TextLineElement>> list_;  // null when empty
};

// The element texts joined, every line put into display order, Arabic presentation forms
// normalised (reorder_text_for_output). This is the text of a line.
std::string collect_reordered_text(std::span<const TextLineElement> elements);

class LTTextLineHorizontal : public Positioned<LTTextLineHorizontal> {
 public:
  LTComponent component;
  double word_margin = 0.0;        // the word margin the line was made with
  double x1_tracker = kLayoutMax;  // x1 of the last character added; kLayoutMax before any
  LineElements elements;

  // The empty box, no elements.
  explicit LTTextLineHorizontal(double word_margin) : word_margin(word_margin) {}

  // Appends the element; the box and the tracker stay as they are.
  void add_element(TextLineElement element) { elements.push_back(std::move(element)); }
  std::string get_text() const { return collect_reordered_text(elements); }
  const LTComponent& box() const { return component; }
};

class LTTextLineVertical : public Positioned<LTTextLineVertical> {
 public:
  LTComponent component;
  double word_margin = 0.0;
  double y0_tracker = -kLayoutMax;  // y0 of the last character added; -kLayoutMax before any
  LineElements elements;

  explicit LTTextLineVertical(double word_margin) : word_margin(word_margin) {}

  void add_element(TextLineElement element) { elements.push_back(std::move(element)); }
  std::string get_text() const { return collect_reordered_text(elements); }
  const LTComponent& box() const { return component; }
};

enum class TextLineKind : std::uint8_t { Horizontal, Vertical };

class TextLineType : public TaggedUnion<TextLineKind, LTTextLineHorizontal, LTTextLineVertical>,
                     public Positioned<TextLineType> {
 public:
  using TaggedUnion::TaggedUnion;
  bool is_vertical() const { return kind() == TextLineKind::Vertical; }
  const LTComponent& box() const;
  const std::vector<TextLineElement>& elements() const;
  std::string get_text() const { return collect_reordered_text(elements()); }
};

}  // namespace kordune
