/*
 * Checks how characters pushed into a LayoutArena become text lines under different word margins,
 * with vertical detection on or off. A table of cases runs through group_objects_arena, and the
 * resulting lines are compared by raw text, id, direction and stored margin. Separate tests cover
 * an arena without characters, and the box and tracker that a line carries. Line ids index
 * arena.lines and are expected to count up from 0, so the cases don't share an arena.
 */
#include "core/layout/analysis/line_grouping.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/layout_fixtures.h"

namespace kordune {
namespace {

using testing::make_char;
using testing::raw_line_text;

struct Glyph {
  PlaneBox box;
  std::string text;
};

struct LineCase {
  const char* name;
  std::vector<Glyph> glyphs;
  double word_margin;
  bool detect_vertical;
  std::vector<std::string> lines;  // raw element texts, in line id order
  std::vector<bool> vertical;      // per line; empty means all horizontal
};

// Characters 10 units square on one baseline unless a case says otherwise.
TEST(LineGroupingTest, CharactersToLines) {
  // The margin scales with the character size: for 10-unit characters 0.1 allows a gap of 1. In
  // the second case 11.5 - 1 = 10.5 lies past the first character's x1 of 10, so a space is
  // inserted. With -0.2 the test shifts the other way: 9 + 2 = 11 is past 10, and even overlapping
  // characters are spaced.
  const LineCase cases[] = {
      {"single character", {{{0, 0, 10, 10}, "a"}}, 0.1, false, {"a\n"}, {}},
      {"gap wider than the word margin",
       {{{0, 0, 10, 10}, "a"}, {{11.5, 0, 21.5, 10}, "b"}}, 0.1, false, {"a b\n"}, {}},
      // x0 − word_margin × 10 of the second equals the first's x1: no space.
      {"gap equal to the word margin",
       {{{0, 0, 10, 10}, "a"}, {{11, 0, 21, 10}, "b"}}, 0.1, false, {"ab\n"}, {}},
      {"word margin zero, positive gap",
       {{{0, 0, 10, 10}, "a"}, {{10.25, 0, 20.25, 10}, "b"}, {{20.25, 0, 30.25, 10}, "c"}}, 0.0,
       false, {"a bc\n"}, {}},
      {"negative word margin, slight overlap",
       {{{0, 0, 10, 10}, "a"}, {{9, 0, 19, 10}, "b"}}, -0.2, false, {"a b\n"}, {}},
      {"break starts the next line with the following character",
       {{{0, 0, 10, 10}, "a"}, {{10, 0, 20, 10}, "b"}, {{0, 100, 10, 110}, "c"},
        {{10, 100, 20, 110}, "d"}},
       0.1, false, {"ab\n", "cd\n"}, {}},
      {"break leaves a lone character",
       {{{0, 0, 10, 10}, "a"}, {{10, 0, 20, 10}, "b"}, {{0, 100, 10, 110}, "c"},
        {{0, 200, 10, 210}, "d"}},
       0.1, false, {"ab\n", "c\n", "d\n"}, {}},
      // Aligned both ways with no line open: the first goes alone, the second starts afresh.
      {"aligned both ways",
       {{{0, 0, 10, 10}, "a"}, {{2, 2, 12, 12}, "b"}, {{14, 2, 24, 12}, "c"}}, 0.1, true,
       {"a\n", "b c\n"}, {false, false}},
      {"vertical line",
       {{{0, 20, 10, 30}, "a"}, {{0, 8, 10, 18}, "b"}, {{0, -5, 10, 5}, "c"}}, 0.1, true,
       {"a b c\n"}, {true}},
      {"vertical text without detect_vertical",
       {{{0, 20, 10, 30}, "a"}, {{0, 8, 10, 18}, "b"}}, 0.1, false, {"a\n", "b\n"}, {}},
      // Zero height: neither test passes, so each character is a line of its own.
      {"zero height",
       {{{0, 0, 10, 0}, "a"}, {{10, 0, 20, 0}, "b"}, {{20, 0, 30, 0}, "c"}}, 0.1, false,
       {"a\n", "b\n", "c\n"}, {}},
  };
  for (const LineCase& c : cases) {
    LayoutArena arena;
    for (const Glyph& g : c.glyphs) arena.push_char(make_char(g.box, g.text));
    LAParams params;
    params.word_margin = c.word_margin;
    params.detect_vertical = c.detect_vertical;
    const std::vector<LineId> ids = group_objects_arena(params, arena);
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < ids.size(); ++k) {
      EXPECT_EQ(ids[k], k) << c.name;  // creation order is id order
      texts.push_back(raw_line_text(arena, ids[k]));
      // A non-empty list must cover each line produced, because at() throws when grouping yields
      // more lines than the case has flags.
      const bool vertical = c.vertical.empty() ? false : c.vertical.at(k);
      EXPECT_EQ(arena.line_is_vertical(ids[k]), vertical) << c.name << " line " << k;
      EXPECT_EQ(arena.lines[ids[k]].word_margin, c.word_margin) << c.name;
    }
    // Comparing the whole vectors also catches a missing line, which the loop over the returned
    // ids can't notice.
    EXPECT_EQ(texts, c.lines) << c.name;
    // Equal sizes show that no line was left in the arena without its id being returned.
    EXPECT_EQ(arena.lines.size(), ids.size()) << c.name;
  }
}

TEST(LineGroupingTest, NoCharactersNoLines) {
  LayoutArena arena;
  EXPECT_TRUE(group_objects_arena(LAParams{}, arena).empty());
  EXPECT_TRUE(arena.lines.empty());
}

TEST(LineGroupingTest, LineBoxAndTrackers) {
  LayoutArena arena;
  arena.push_char(make_char({0, 0, 10, 10}, "a"));
  arena.push_char(make_char({12, -1, 22, 9}, "b"));
  LAParams params;
  params.detect_vertical = true;
  group_objects_arena(params, arena);
  ASSERT_EQ(arena.lines.size(), 1u);
  // The box is the union of both characters: b lowers y0 to -1 while a keeps y1 at 10.
  EXPECT_EQ(arena.line_bbox(0), (PlaneBox{0, -1, 22, 10}));
  EXPECT_EQ(arena.lines[0].tracker, 22);

  ArenaTextLine vertical = ArenaTextLine::vertical(0.1);
  EXPECT_EQ(vertical.tracker, -kLayoutMax);
  EXPECT_EQ(vertical.component.bbox(), kEmptyBBox);
  // This line is a local outside arena.lines, though its character and annotations come from the
  // arena.
  add_char_to_vertical_line_arena(arena.annos, vertical, arena.chars[0], 0, 0.1);
  EXPECT_EQ(vertical.tracker, 0);
  EXPECT_EQ(vertical.elements.size(), 1u);  // no space before the first character
}

}  // namespace
}  // namespace kordune
