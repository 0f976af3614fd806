/*
 * Stores the records of one analysis by index and turns them into layout objects at the end. Both
 * ways of doing so share build_line and build_box, which take their elements from a source:
 * Copying leaves the arena intact, while Moving empties it as it goes. Moving works from use
 * counts, so take must count every line it will build before it builds the first one. The
 * emptiness test for lines also lives here and reads the same element texts.
 */
#include "core/layout/analysis/layout_arena.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kordune {
namespace {

// The Unicode White_Space property.
bool is_white_space(UChar32 c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool has_non_white_space(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  // The loop has no step of its own because U8_NEXT moves i past each code point: the bytes C2 A0
  // decode to 0xA0 and take i from 0 to 2.
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (!is_white_space(c)) return true;  // an ill-formed sequence (c < 0) counts as visible
  }
  return false;
}

}  // namespace

ArenaTextLine ArenaTextLine::horizontal(double word_margin) {
  ArenaTextLine line;
  line.kind = TextLineKind::Horizontal;
  line.word_margin = word_margin;
  // This value means that no character has been added yet, and it keeps a word space from being
  // put before the first one.
  line.tracker = kLayoutMax;
  return line;
}

ArenaTextLine ArenaTextLine::vertical(double word_margin) {
  ArenaTextLine line;
  line.kind = TextLineKind::Vertical;
  line.word_margin = word_margin;
  // The sign is the opposite of the horizontal case because a vertical line runs downwards and
  // tests whether the next character lies below the tracker.
  line.tracker = -kLayoutMax;
  return line;
}

CharId LayoutArena::push_char(const LTChar& c) {
  chars.push_back(c);
  return static_cast<CharId>(chars.size() - 1);
}

CharId LayoutArena::push_char(LTChar&& c) {
  chars.push_back(std::move(c));
  return static_cast<CharId>(chars.size() - 1);
}

BoxId LayoutArena::push_box(ArenaTextBox box) {
  boxes.push_back(std::move(box));
  return static_cast<BoxId>(boxes.size() - 1);
}

std::string_view LayoutArena::element_text(const ArenaElem& elem) const {
  return elem.kind == ArenaElemKind::Char ? chars[elem.id].text : annos[elem.id].text;
}

bool LayoutArena::line_is_empty(LineId id) const {
  const ArenaTextLine& line = lines[id];
  if (line.component.width() <= 0 || line.component.height() <= 0) return true;
  bool has_any = false;
  for (const ArenaElem& elem : line.elements) {
    const std::string_view text = element_text(elem);
    if (has_non_white_space(text)) return false;
    has_any = has_any || !text.empty();
  }
  // A line closed by analyze_line holds a "\n", so it counts as empty even if all its characters
  // have empty text. A record whose texts are all empty strings, with no line end, does not.
  return has_any;
}

struct LayoutArena::Copying {
  const LayoutArena& arena;
  void done(const ArenaTextLine&) const {}
  void append(std::vector<TextLineElement>& out, const ArenaElem& elem) const {
    if (elem.kind == ArenaElemKind::Char) {
      out.emplace_back(arena.chars[elem.id]);
    } else {
      out.emplace_back(arena.annos[elem.id]);
    }
  }
};

// Hands out elements for take. The counts must cover every coming append and done call before the
// first of them, since a count that is too low would move an entry out while a later record still
// needs it.
struct LayoutArena::Moving {
  LayoutArena& arena;
  // The uses still to come of each character and annotation.
  std::vector<std::uint32_t> char_uses;
  std::vector<std::uint32_t> anno_uses;
  std::vector<std::uint32_t> line_uses;

  void count(const ArenaTextLine& line) {
    for (const ArenaElem& elem : line.elements) {
      ++(elem.kind == ArenaElemKind::Char ? char_uses : anno_uses)[elem.id];
    }
  }
  // A line record built for the last time gives its element list back at once, which offsets
  // the lines being built.
  void done(const ArenaTextLine& line) {
    // The id comes from the record's address, so the argument must be a reference into arena.lines
    // and not a copy.
    const auto id = static_cast<std::size_t>(&line - arena.lines.data());
    // Swapping with a temporary frees the memory, whereas clear() would keep the capacity.
    if (--line_uses[id] == 0) std::vector<ArenaElem>().swap(arena.lines[id].elements);
  }
  void append(std::vector<TextLineElement>& out, const ArenaElem& elem) {
    if (elem.kind == ArenaElemKind::Char) {
      LTChar& c = arena.chars[elem.id];
      // A character used by two lines starts at 2: the first append brings it to 1 and copies, the
      // second brings it to 0 and moves.
      if (--char_uses[elem.id] == 0) {
        out.emplace_back(std::move(c));
      } else {
        out.emplace_back(c);
      }
      return;
    }
    LTAnno& a = arena.annos[elem.id];
    if (--anno_uses[elem.id] == 0) {
      out.emplace_back(std::move(a));
    } else {
      out.emplace_back(a);
    }
  }
};

// Sets the box, tracker and elements straight from the record instead of adding the characters
// again, so the word spaces and line end chosen during grouping are carried over as they are. The
// source decides whether each element is copied or moved.
template <class Source>
TextLineType LayoutArena::build_line(const ArenaTextLine& record, Source& source) {
  std::vector<TextLineElement> elements;
  elements.reserve(record.elements.size());
  for (const ArenaElem& elem : record.elements) source.append(elements, elem);
  if (record.is_vertical()) {
    LTTextLineVertical line(record.word_margin);
    line.component = record.component;
    line.y0_tracker = record.tracker;
    line.elements = std::move(elements);
    return line;
  }
  LTTextLineHorizontal line(record.word_margin);
  line.component = record.component;
  line.x1_tracker = record.tracker;
  line.elements = std::move(elements);
  return line;
}

template <class Source>
TextBoxType LayoutArena::build_box(const LayoutArena& arena, BoxId id, Source& source) {
  const ArenaTextBox& record = arena.boxes[id];
  // The lines go straight into a box of the record's kind; one of the other kind is dropped.
  auto fill = [&]<class Box, class Line>(Box box) -> TextBoxType {
    box.lines.reserve(record.lines.size());
    for (LineId line : record.lines) {
      TextLineType built = build_line(arena.lines[line], source);
      // A line of the other kind gives a null pointer here and is dropped, but its elements have
      // already gone through the source, so the use counts stay in step.
      if (Line* typed = built.get_if<Line>()) box.add(std::move(*typed));
      // This has to follow build_line, because it may free the element list that build_line reads.
      source.done(arena.lines[line]);
    }
    return box;
  };
  if (record.kind == TextBoxKind::Vertical) {
    // The line type appears in no parameter and cannot be deduced, so both types are given
    // explicitly through the call operator.
    return fill.template operator()<LTTextBoxVertical, LTTextLineVertical>(LTTextBoxVertical());
  }
  return fill.template operator()<LTTextBoxHorizontal, LTTextLineHorizontal>(
      LTTextBoxHorizontal());
}

TextLineType LayoutArena::materialize_line(LineId id) const {
  Copying source{*this};
  return build_line(lines[id], source);
}

std::vector<TextLineType> LayoutArena::materialize_lines(std::span<const LineId> ids) const {
  std::vector<TextLineType> out;
  out.reserve(ids.size());
  for (LineId id : ids) out.push_back(materialize_line(id));
  return out;
}

TextBoxType LayoutArena::materialize_box(BoxId id) const {
  Copying source{*this};
  return build_box(*this, id, source);
}

std::vector<TextBoxType> LayoutArena::materialize_boxes(std::span<const BoxId> ids) const {
  std::vector<TextBoxType> out;
  out.reserve(ids.size());
  for (BoxId id : ids) out.push_back(materialize_box(id));
  return out;
}

LayoutArena::Taken LayoutArena::take(std::span<const BoxId> box_ids,
                                     std::span<const LineId> line_ids) {
  // Every use is counted first, so an entry that two records name is copied for all but the
  // last of them.
  Moving source{*this, std::vector<std::uint32_t>(chars.size(), 0),
                std::vector<std::uint32_t>(annos.size(), 0),
                std::vector<std::uint32_t>(lines.size(), 0)};
  // Counts one use of the line and one of each of its elements. A line named twice is counted
  // twice, so its element list survives until the second build.
  auto count = [&](LineId line) {
    source.count(lines[line]);
    ++source.line_uses[line];
  };
  for (BoxId id : box_ids) {
    for (LineId line : boxes[id].lines) count(line);
  }
  for (LineId id : line_ids) count(id);
  Taken taken;
  taken.boxes.reserve(box_ids.size());
  for (BoxId id : box_ids) taken.boxes.push_back(build_box(*this, id, source));
  taken.lines.reserve(line_ids.size());
  for (LineId id : line_ids) {
    taken.lines.push_back(build_line(lines[id], source));
    source.done(lines[id]);
  }
  return taken;
}

}  // namespace kordune
