// LayoutArena: the scratch store of one container analysis. Characters, the annotations the
// grouping creates, line records and box records are plain entries addressed by index; lines
// hold the ids of their elements and boxes the ids of their lines. Layout objects are built
// from the records only at the end (materialisation).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/layout/types/character.h"
#include "core/layout/types/component.h"
#include "core/layout/types/textbox.h"
#include "core/layout/types/textline.h"

namespace kordune {

// Indices into the arena's lists: an id is the list's length when the entry was pushed; nothing
// is ever removed, so ids stay valid for the arena's life.
using CharId = std::uint32_t;
using AnnoId = std::uint32_t;
using LineId = std::uint32_t;
using BoxId = std::uint32_t;

enum class ArenaElemKind : std::uint8_t { Char, Anno };

// A line element: a character (CharId) or an annotation (AnnoId).
struct ArenaElem {
  ArenaElemKind kind = ArenaElemKind::Char;
  std::uint32_t id = 0;
  friend bool operator==(const ArenaElem&, const ArenaElem&) = default;
};

// One line record of either kind. `tracker` is the x1 of the last character added to a
// horizontal line (kLayoutMax before any), or the y0 of the last one added to a vertical line
// (-kLayoutMax before any).
struct ArenaTextLine {
  TextLineKind kind = TextLineKind::Horizontal;
  LTComponent component;  // starts empty
  double word_margin = 0.0;
  double tracker = kLayoutMax;
  std::vector<ArenaElem> elements;

  static ArenaTextLine horizontal(double word_margin);
  static ArenaTextLine vertical(double word_margin);
  bool is_vertical() const { return kind == TextLineKind::Vertical; }
};

// One box record: its kind and its lines in member order.
struct ArenaTextBox {
  TextBoxKind kind = TextBoxKind::Horizontal;
  std::vector<LineId> lines;
};

class LayoutArena {
 public:
  std::vector<LTChar> chars;  // the container's characters, in item order
  std::vector<LTAnno> annos;  // word spaces and line ends made while grouping
  std::vector<ArenaTextLine> lines;
  std::vector<ArenaTextBox> boxes;

  CharId push_char(const LTChar& c);
  CharId push_char(LTChar&& c);
  BoxId push_box(ArenaTextBox box);

  PlaneBox line_bbox(LineId id) const { return lines[id].component.bbox(); }
  double line_width(LineId id) const { return lines[id].component.width(); }
  double line_height(LineId id) const { return lines[id].component.height(); }
  bool line_is_vertical(LineId id) const { return lines[id].is_vertical(); }
  // No visible text: the box has no width or no height (NaN does not count), or every element
  // text is white space (Unicode White_Space) while at least one is not empty.
  bool line_is_empty(LineId id) const;

  // Layout objects built from the records; characters and annotations are copied, so the
  // arena stays as it was. A line of the other kind than its box is dropped.
  TextLineType materialize_line(LineId id) const;
  std::vector<TextLineType> materialize_lines(std::span<const LineId> ids) const;
  TextBoxType materialize_box(BoxId id) const;
  std::vector<TextBoxType> materialize_boxes(std::span<const BoxId> ids) const;

  // The boxes `box_ids` and the lines `line_ids`, as materialize_boxes and materialize_lines
  // make them, but each character and annotation moves into its last use instead of being
  // copied. For the end of an analysis: afterwards the arena's characters and annotations are
  // left moved-from.
  struct Taken {
    std::vector<TextBoxType> boxes;
    std::vector<TextLineType> lines;
  };
  Taken take(std::span<const BoxId> box_ids, std::span<const LineId> line_ids);

 private:
  // Element sources of materialisation: `Copying` copies from a const arena, `Moving` moves
  // an entry out at its last counted use (copying it before then).
  struct Copying;
  struct Moving;
  template <class Source>
  static TextLineType build_line(const ArenaTextLine& record, Source& source);
  template <class Source>
  static TextBoxType build_box(const LayoutArena& arena, BoxId id, Source& source);

  std::string_view element_text(const ArenaElem& elem) const;
};

}  // namespace kordune
