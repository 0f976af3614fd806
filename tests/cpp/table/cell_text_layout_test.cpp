/*
 * Checks text laid out on a character grid, where position in a box decides the padding spaces and
 * line breaks. The box kBox fixes the scale: 72.5 by 39 for 10 columns and 3 rows makes a column
 * 7.25 wide and a row 13 high. Tests place characters with add_text, run them through `layout` and
 * compare whole strings, trailing spaces included. The last test passes a budget itself, to see
 * when output is refused and what is charged.
 */
#include "core/layout/table/cell_text_layout.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "table/table_test_support.h"

namespace kordune::table {
namespace {

using testing::add_text;
using testing::make_char;
using testing::TestArena;

const BBox kBox{0, 0, 72.5, 39};  // 10 columns, 3 rows

// Passes the ids 0 to n-1, so every character in the list takes part in the layout.
std::string layout(const std::vector<CharObj>& chars, const BBox& box,
                   const TextSettings& settings, const ArenaLookup& arena) {
  std::vector<std::size_t> ids(chars.size());
  std::iota(ids.begin(), ids.end(), std::size_t{0});
  return extract_text_from_char_ids_layout(chars, ids, settings, box, arena);
}

std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Halves round away from zero, NaN becomes 0 and values out of range stop at the int64 limits. The
// origin is the side a direction starts from: the bottom for Btt, the right for Rtl.
TEST(CellTextLayoutTest, GridSizes) {
  EXPECT_EQ(round_to_int64(2.5), 3);
  EXPECT_EQ(round_to_int64(-2.5), -3);
  EXPECT_EQ(round_to_int64(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(round_to_int64(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(round_to_int64(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(bbox_origin(kBox, TextDir::Btt), 39);
  EXPECT_EQ(bbox_origin(kBox, TextDir::Rtl), 72.5);
}

TEST(CellTextLayoutTest, NothingToWrite) {
  TestArena arena;
  std::vector<CharObj> chars;
  EXPECT_EQ(layout(chars, kBox, TextSettings{}, arena), "");
  // Blanks alone give an empty string too, not a grid of padding.
  add_text(arena, chars, "  ", 0, 0);
  EXPECT_EQ(layout(chars, kBox, TextSettings{}, arena), "");
}

TEST(CellTextLayoutTest, Placement) {
  struct Word {
    std::string text;
    double x0, top;
    // The 0.2 wide characters in one case leave a gap between x 0 and 3.5, where the default width
    // would make them overlap.
    double char_width = 5;
  };
  struct Case {
    const char* name;
    std::vector<Word> words;
    BBox box;
    std::string expected;
  };
  // Offsets divide by 7.25 and 13, then round: 14.5 is column 2, 10.875 is 1.5 and so column 2,
  // and 26 is row 2. An offset of 3.5 rounds to column 0 and one of 4 to row 0, yet a separator is
  // still written. A box 3 wide has 0 columns and gets no padding.
  const Case cases[] = {
      {"one word, two of three rows", {{"ab", 0, 0}}, kBox, "ab" + spaces(8) + "\n" + spaces(10)},
      {"column 2", {{"ab", 14.5, 0}}, kBox, "  ab" + spaces(6) + "\n" + spaces(10)},
      {"half a column rounds away from zero", {{"ab", 10.875, 0}}, kBox,
       "  ab" + spaces(6) + "\n" + spaces(10)},
      {"same column, still one space", {{"a", 0, 0, 0.2}, {"b", 3.5, 0, 0.2}}, kBox,
       "a b" + spaces(7) + "\n" + spaces(10)},
      {"same row, still one break", {{"a", 0, 0}, {"b", 0, 4}}, kBox,
       "a" + spaces(9) + "\nb" + spaces(9)},
      {"two blank rows first", {{"ab", 0, 26}}, kBox,
       spaces(10) + "\n" + spaces(10) + "\nab" + spaces(8)},
      {"overflow is neither cut nor padded", {{"abcd", 0, 0}}, BBox{0, 0, 14.5, 39}, "abcd\n  "},
      {"narrow box", {{"ab", 0, 26}}, BBox{0, 0, 3, 39}, "\n\nab"},
      {"low box", {{"ab", 0, 0}}, BBox{0, 0, 72.5, 6}, "ab" + spaces(8)},
      {"ligature takes two columns", {{"\uFB01x", 0, 0}}, kBox,
       "fix" + spaces(7) + "\n" + spaces(10)},
  };
  for (const Case& c : cases) {
    TestArena arena;
    std::vector<CharObj> chars;
    for (const Word& w : c.words) add_text(arena, chars, w.text, w.x0, w.top, w.char_width);
    EXPECT_EQ(layout(chars, c.box, TextSettings{}, arena), c.expected) << c.name;
  }
}

TEST(CellTextLayoutTest, BottomToTopCountsRowsFromTheBottom) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "ab", 0, 0);
  add_text(arena, chars, "cd", 0, 26);
  TextSettings settings;
  settings.line_dir = TextDir::Btt;
  // Rows count up from the box's bottom at 39, so "cd" at top 26 comes first and "ab" follows
  // after one blank row.
  EXPECT_EQ(layout(chars, kBox, settings, arena),
            "cd" + spaces(8) + "\n" + spaces(10) + "\nab" + spaces(8));
}

TEST(CellTextLayoutTest, DefaultDirectionsReorderEveryRow) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "\u05D0\u05D1", 0, 0);
  // The box is exactly two columns by one row, so no padding hides the swapped letters.
  EXPECT_EQ(layout(chars, BBox{0, 0, 14.5, 13}, TextSettings{}, arena), "\u05D1\u05D0");
}

TEST(CellTextLayoutTest, PageBudgetBoundsTheText) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "ab", 0, 0);
  // Serves both lists below, as each holds just two characters.
  const std::vector<std::size_t> ids = {0, 1};
  // A box 10^300 wide asks for about 2^63 spaces per row.
  LayoutTextBudget budget;
  EXPECT_EQ(extract_text_from_char_ids_layout(chars, ids, TextSettings{}, BBox{0, 0, 1e300, 39},
                                              arena, budget),
            "");
  // Text over the budget is dropped whole, not cut: the result is empty and the flag tells it from
  // a cell without text.
  EXPECT_TRUE(budget.exceeded);
  // A line 10^300 below the box's top asks for saturated row breaks.
  std::vector<CharObj> far;
  add_text(arena, far, "ab", 0, 1e300);
  LayoutTextBudget small{1000};
  EXPECT_EQ(extract_text_from_char_ids_layout(far, ids, TextSettings{}, kBox, arena, small), "");
  EXPECT_TRUE(small.exceeded);
  // Within the budget, the text is counted against it.
  LayoutTextBudget enough{100};
  EXPECT_EQ(extract_text_from_char_ids_layout(chars, ids, TextSettings{}, kBox, arena, enough),
            "ab" + spaces(8) + "\n" + spaces(10));
  // The 22 bytes are two rows of 10 and two newlines; the returned string has 21.
  EXPECT_EQ(enough.bytes_left, 100u - 22u);  // the final newline is charged, then dropped
}

}  // namespace
}  // namespace kordune::table
