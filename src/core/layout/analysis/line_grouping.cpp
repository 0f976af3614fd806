/*
 * Walks the characters in order, compares each with the one before it, and gathers runs of aligned
 * neighbours into horizontal or vertical lines. group_objects_arena drives this and has at most
 * one line open at a time. The add functions grow a line's box, move its tracker and insert a
 * space where the gap is wide, and analyze_line closes the line with a line end. Lines refer to
 * characters by id, while the spaces and line ends are new annotations in the arena.
 */
#include "core/layout/analysis/line_grouping.h"

#include <limits>
#include <optional>

namespace kordune {
namespace {

constexpr LineId kNoLine = std::numeric_limits<LineId>::max();

AnnoId push_anno(std::vector<LTAnno>& annos, const char* text) {
  annos.emplace_back(text);
  return static_cast<AnnoId>(annos.size() - 1);
}

void add_char(std::vector<LTAnno>& annos, ArenaTextLine& line, const LTChar& c, CharId id,
              double word_margin) {
  if (line.is_vertical()) {
    add_char_to_vertical_line_arena(annos, line, c, id, word_margin);
  } else {
    add_char_to_horizontal_line_arena(annos, line, c, id, word_margin);
  }
}

// The two characters sit on one baseline, close enough to belong to one horizontal line.
bool aligned_horizontally(const LTComponent& a, const LTComponent& b, const LAParams& params) {
  // All three tests must hold. With heights 10 and 12 and a line_overlap of 0.5, the shared height
  // must exceed 5; with widths 6 and 8 and a char_margin of 2, the gap must be under 16.
  return a.is_voverlap(b) &&
         min_ignoring_nan(a.height(), b.height()) * params.line_overlap < a.voverlap(b) &&
         a.hdistance(b) < max_ignoring_nan(a.width(), b.width()) * params.char_margin;
}

// The two characters sit in one column, close enough to belong to one vertical line.
bool aligned_vertically(const LTComponent& a, const LTComponent& b, const LAParams& params) {
  // With detect_vertical off this is false for every pair, so no vertical line is ever started.
  return params.detect_vertical && a.is_hoverlap(b) &&
         min_ignoring_nan(a.width(), b.width()) * params.line_overlap < a.hoverlap(b) &&
         a.vdistance(b) < max_ignoring_nan(a.height(), b.height()) * params.char_margin;
}

// A new line of `kind` holding chars[first] and, when given, chars[second]; the record is
// stored before anything closes it, so line ids follow creation order.
LineId start_line(LayoutArena& arena, TextLineKind kind, double word_margin, CharId first,
                  std::optional<CharId> second) {
  ArenaTextLine line = kind == TextLineKind::Vertical ? ArenaTextLine::vertical(word_margin)
                                                      : ArenaTextLine::horizontal(word_margin);
  add_char(arena.annos, line, arena.chars[first], first, word_margin);
  if (second) add_char(arena.annos, line, arena.chars[*second], *second, word_margin);
  arena.lines.push_back(std::move(line));
  return static_cast<LineId>(arena.lines.size() - 1);
}

// A one-character horizontal line, closed at once.
LineId single_char_line(LayoutArena& arena, double word_margin, CharId id) {
  const LineId line = start_line(arena, TextLineKind::Horizontal, word_margin, id, std::nullopt);
  analyze_line(arena.annos, arena.lines, line);
  return line;
}

}  // namespace

void add_char_to_horizontal_line_arena(std::vector<LTAnno>& annos, ArenaTextLine& line,
                                       const LTChar& c, CharId id, double word_margin) {
  const LTComponent& box = c.component;
  const double margin = word_margin * max_ignoring_nan(box.width(), box.height());
  // The margin scales with the new character, not the previous one. With a word_margin of 0.1 and
  // a 10 by 12 character it is 1.2: after a tracker of 100, an x0 of 102 gives 100.8 and adds a
  // space, while 101 gives 99.8 and does not.
  if (line.tracker != kLayoutMax && line.tracker < box.x0 - margin) {
    line.elements.push_back({ArenaElemKind::Anno, push_anno(annos, " ")});
  }
  // The tracker follows the last character even when that one ends further left, so it is not the
  // line's right edge.
  line.tracker = box.x1;
  line.component.extend(box.bbox());
  line.elements.push_back({ArenaElemKind::Char, id});
}

void add_char_to_vertical_line_arena(std::vector<LTAnno>& annos, ArenaTextLine& line,
                                     const LTChar& c, CharId id, double word_margin) {
  const LTComponent& box = c.component;
  const double margin = word_margin * max_ignoring_nan(box.width(), box.height());
  // The gap is measured downwards, from the previous bottom to this top: with a tracker of 100 and
  // a margin of 1.2, a y1 of 98 gives 99.2 and adds a space.
  if (line.tracker != -kLayoutMax && box.y1 + margin < line.tracker) {
    line.elements.push_back({ArenaElemKind::Anno, push_anno(annos, " ")});
  }
  line.tracker = box.y0;
  line.component.extend(box.bbox());
  line.elements.push_back({ArenaElemKind::Char, id});
}

// Call this once per line, as each call appends another line end.
void analyze_line(std::vector<LTAnno>& annos, std::vector<ArenaTextLine>& lines, LineId id) {
  lines[id].elements.push_back({ArenaElemKind::Anno, push_anno(annos, "\n")});
}

std::vector<LineId> group_objects_arena(const LAParams& params, LayoutArena& arena) {
  std::vector<LineId> result;
  const auto n = static_cast<CharId>(arena.chars.size());
  // The closing step below uses n - 1, which would wrap around for an unsigned zero.
  if (n == 0) return result;
  const double word_margin = params.word_margin;
  LineId open = kNoLine;
  // When no line is open at the top of a pass, chars[k - 1] has not been placed yet; when one is
  // open, chars[k - 1] is its last character.
  for (CharId k = 1; k < n; ++k) {
    const LTComponent& obj0 = arena.chars[k - 1].component;
    const LTComponent& obj1 = arena.chars[k].component;
    const bool halign = aligned_horizontally(obj0, obj1, params);
    const bool valign = aligned_vertically(obj0, obj1, params);
    if (open != kNoLine) {
      ArenaTextLine& line = arena.lines[open];
      // An open line asks only about its own direction, so a pair aligned both ways still extends
      // it.
      if (line.is_vertical() ? valign : halign) {
        add_char(arena.annos, line, arena.chars[k], k, word_margin);
        continue;
      }
      // The line ends here; chars[k] is placed with the next pair.
      analyze_line(arena.annos, arena.lines, open);
      result.push_back(open);
      open = kNoLine;
      continue;
    }
    if (valign && !halign) {
      open = start_line(arena, TextLineKind::Vertical, word_margin, k - 1, k);
    } else if (halign && !valign) {
      open = start_line(arena, TextLineKind::Horizontal, word_margin, k - 1, k);
    } else {
      // A pair aligned both ways or neither way does not settle a direction, so chars[k - 1] gets
      // a line to itself and chars[k] waits for the next pair.
      result.push_back(single_char_line(arena, word_margin, k - 1));
    }
  }
  // An open line already holds the last character. Otherwise that character is still unplaced, as
  // when n is 1 and the loop never ran, or when the last pair closed a line.
  if (open != kNoLine) {
    analyze_line(arena.annos, arena.lines, open);
    result.push_back(open);
  } else {
    result.push_back(single_char_line(arena, word_margin, n - 1));
  }
  return result;
}

}  // namespace kordune
