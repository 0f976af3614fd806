/*
 * Tests the arena that holds characters, annotations, lines and boxes in separate lists, where
 * records refer to each other by position. Lines are put together by hand, boxes name lines by id,
 * and the arena then turns them into layout objects in one of two ways: materialising copies the
 * entries and leaves the arena as it was, while taking moves them out. The tests also cover when a
 * line counts as empty.
 */
#include "core/layout/analysis/layout_arena.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "layout/layout_fixtures.h"

namespace kordune {
namespace {

using testing::make_char;

// A line record over the given characters, closed with a "\n" annotation.
LineId add_line(LayoutArena& arena, bool vertical, const std::vector<LTChar>& chars) {
  ArenaTextLine line = vertical ? ArenaTextLine::vertical(0.1) : ArenaTextLine::horizontal(0.1);
  for (const LTChar& c : chars) {
    // The line's box is widened here by hand, since appending an element to the plain list does
    // not touch it.
    line.component.extend(c.bbox());
    line.elements.push_back({ArenaElemKind::Char, arena.push_char(c)});
  }
  arena.annos.emplace_back("\n");
  // The id is the position of the annotation just appended, so it must be read after the append.
  line.elements.push_back({ArenaElemKind::Anno, static_cast<AnnoId>(arena.annos.size() - 1)});
  arena.lines.push_back(std::move(line));
  return static_cast<LineId>(arena.lines.size() - 1);
}

TEST(LayoutArenaTest, IdsAreListPositions) {
  LayoutArena arena;
  EXPECT_EQ(arena.push_char(make_char({0, 0, 1, 1}, "a")), 0u);
  EXPECT_EQ(arena.push_char(make_char({0, 0, 1, 1}, "b")), 1u);
  // Boxes are numbered from 0 again, independently of the characters pushed above.
  EXPECT_EQ(arena.push_box({TextBoxKind::Vertical, {}}), 0u);
  EXPECT_EQ(arena.push_box({}), 1u);
}

TEST(LayoutArenaTest, LineIsEmpty) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // A line is empty if its width or height is zero, whatever its text, or if its text has nothing
  // but white space. Unicode white space counts, such as U+00A0 and U+3000, but U+200B does not
  // have that property. The closing newline annotation does not make a line visible.
  const struct {
    const char* name;
    std::vector<LTChar> chars;
    bool empty;
  } cases[] = {
      {"visible", {make_char({0, 0, 10, 10}, "a")}, false},
      {"spaces", {make_char({0, 0, 10, 10}, " "), make_char({10, 0, 20, 10}, "\u3000")}, true},
      {"other white space", {make_char({0, 0, 10, 10}, "\u00A0\u2028\u205F\t")}, true},
      {"not white space", {make_char({0, 0, 10, 10}, "\u200B")}, false},
      {"empty text", {make_char({0, 0, 10, 10}, "")}, true},
      {"zero height", {make_char({0, 0, 10, 0}, "a")}, true},
      {"zero width", {make_char({0, 0, 0, 10}, "a")}, true},
  };
  for (const auto& c : cases) {
    LayoutArena arena;
    const LineId id = add_line(arena, false, c.chars);
    EXPECT_EQ(arena.line_is_empty(id), c.empty) << c.name;
  }
  // Unions skip NaN, so only infinities give a line a NaN width; it does not count as <= 0.
  LayoutArena arena;
  const LineId visible = add_line(arena, false, {make_char({0, 0, 10, 10}, "a")});
  const LineId blank = add_line(arena, false, {make_char({0, 0, 10, 10}, " ")});
  // With a NaN left edge the width test cannot succeed, so the text alone decides the two results
  // below.
  for (LineId id : {visible, blank}) arena.lines[id].component.x0 = kNaN;
  EXPECT_FALSE(arena.line_is_empty(visible));
  EXPECT_TRUE(arena.line_is_empty(blank));
}

TEST(LayoutArenaTest, MaterializeCopiesRecordsIntoLayoutObjects) {
  LayoutArena arena;
  const LineId h0 = add_line(arena, false, {make_char({0, 0, 10, 10}, "a")});
  const LineId v = add_line(arena, true, {make_char({50, 50, 60, 60}, "v")});
  const LineId h1 = add_line(arena, false, {make_char({0, -20, 10, -10}, "b")});
  // The helper leaves the tracker alone, so it is set here to show that it reaches the finished
  // line.
  arena.lines[h0].tracker = 10;

  const TextLineType line = arena.materialize_line(h0);
  const auto* horizontal = line.get_if<LTTextLineHorizontal>();
  ASSERT_NE(horizontal, nullptr);
  EXPECT_EQ(horizontal->bbox(), (PlaneBox{0, 0, 10, 10}));
  EXPECT_EQ(horizontal->x1_tracker, 10);
  EXPECT_EQ(horizontal->word_margin, 0.1);
  ASSERT_EQ(horizontal->elements.size(), 2u);
  EXPECT_EQ(horizontal->elements[0].kind(), TextLineElementKind::Char);
  EXPECT_EQ(horizontal->elements[1].get_if<LTAnno>()->text, "\n");
  EXPECT_EQ(line.get_text(), "a\n");
  EXPECT_TRUE(arena.materialize_line(v).is_vertical());

  // A box starts empty and grows with each line of its kind; a line of the other kind is
  // dropped.
  const BoxId box = arena.push_box({TextBoxKind::Horizontal, {h1, v, h0}});
  const TextBoxType materialized = arena.materialize_box(box);
  const auto* hbox = materialized.get_if<LTTextBoxHorizontal>();
  ASSERT_NE(hbox, nullptr);
  EXPECT_EQ(hbox->index, -1);
  // Of the three ids, the vertical line is left out; its box around (50, 50) does not widen the
  // union checked next either.
  EXPECT_EQ(hbox->lines.size(), 2u);
  EXPECT_EQ(hbox->bbox(), (PlaneBox{0, -20, 10, 10}));
  // The text follows the order of the ids in the box, with b first although its line lies lower;
  // materialising does not sort.
  EXPECT_EQ(materialized.get_text(), "b\na\n");

  // The result keeps the order of the ids asked for, not the order in the arena.
  const std::vector<LineId> ids = {v, h0};
  const std::vector<TextLineType> lines = arena.materialize_lines(ids);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].is_vertical());
  EXPECT_EQ(arena.chars.size(), 3u);  // the arena keeps its characters
  EXPECT_EQ(arena.chars[0].text, "a");
}

// Taking gives what materialising gives; a character two lines name (which the grouping never
// makes) is copied into the first and moved into the last.
TEST(LayoutArenaTest, TakeMovesEachEntryIntoItsLastUse) {
  LayoutArena arena;
  const LineId h0 = add_line(arena, false, {make_char({0, 0, 10, 10}, "a")});
  const LineId h1 = add_line(arena, false, {make_char({0, -20, 10, -10}, "b")});
  const LineId blank = add_line(arena, false, {make_char({0, -40, 10, -30}, " ")});
  // The first character of h0 now also opens h1, so two lines name one entry. The box lists h1
  // first, which makes h0 the last use.
  arena.lines[h1].elements.insert(arena.lines[h1].elements.begin(), arena.lines[h0].elements[0]);
  const BoxId box = arena.push_box({TextBoxKind::Horizontal, {h1, h0}});
  // The expected texts have to be read before the take, which moves the characters out of the
  // arena.
  const std::string want_box = arena.materialize_box(box).get_text();
  const std::string want_line = arena.materialize_line(blank).get_text();

  const std::vector<BoxId> boxes = {box};
  const std::vector<LineId> lines = {blank};
  const LayoutArena::Taken taken = arena.take(boxes, lines);
  ASSERT_EQ(taken.boxes.size(), 1u);
  ASSERT_EQ(taken.lines.size(), 1u);
  // Line h1 gives \"ab\\n\" and h0 gives \"a\\n\": the shared character must appear in both, so
  // moving it at its first use would lose the second a.
  EXPECT_EQ(want_box, "ab\na\n");
  EXPECT_EQ(taken.boxes[0].get_text(), want_box);
  // Adding the shared character to h1 did not widen that line's box, so this is the union of the
  // two original line boxes.
  EXPECT_EQ(taken.boxes[0].bbox(), (PlaneBox{0, -20, 10, 10}));
  EXPECT_EQ(taken.lines[0].get_text(), want_line);
  EXPECT_EQ(taken.lines[0].elements()[0].get_if<LTChar>()->fontname(), "F1");
}

}  // namespace
}  // namespace kordune
