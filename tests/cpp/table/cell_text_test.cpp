/*
 * Checks how characters become words, lines and finally a string, including the order of
 * right-to-left words. Most tests place characters by coordinates and go through text_of, which
 * selects the whole list. The later tests call the steps directly: word classes, the turning of
 * columns into rows, and the reordering of one line. Hebrew appears in two forms, as drawn and as
 * shown, because word building reverses its letters.
 */
#include "core/layout/table/cell_text.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "table/table_test_support.h"

namespace kordune::table {
namespace {

using testing::add_text;
using testing::TestArena;

const std::string kH1 = "\u05D0\u05D1";  // Hebrew words as drawn, in logical order
const std::string kH2 = "\u05D2\u05D3";
const std::string kH1Shown = "\u05D1\u05D0";  // as the word building shows them
const std::string kH2Shown = "\u05D3\u05D2";

// Selects all characters by the ids 0 to n-1; tests of the selection itself pass their own ids.
std::string text_of(const std::vector<CharObj>& chars, const TextSettings& settings,
                    const ArenaLookup& arena) {
  std::vector<CharId> ids(chars.size());
  std::iota(ids.begin(), ids.end(), CharId{0});
  return extract_text_from_char_ids(chars, ids, settings, arena);
}

TEST(CellTextTest, WordsAndLinesInTheDefaultDirections) {
  TestArena arena;
  std::vector<CharObj> chars;
  EXPECT_EQ(text_of(chars, TextSettings{}, arena), "");
  add_text(arena, chars, "  ", 0, 0);
  EXPECT_EQ(text_of(chars, TextSettings{}, arena), "");
  // The two blanks added above stay in the list at the same place as "a", and leave no trace in
  // the text.
  add_text(arena, chars, "a", 0, 0);
  add_text(arena, chars, "b", 25, 0);
  add_text(arena, chars, "c", 0, 20);
  add_text(arena, chars, "d", 25, 23);  // tops 3 apart: the same line
  EXPECT_EQ(text_of(chars, TextSettings{}, arena), "a b\nc d");
}

TEST(CellTextTest, IndicesChooseAndRepeatCharacters) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "xy", 0, 0);
  // The order of the ids does not matter: "x" is named after both "y" and still comes first,
  // because position decides.
  const std::vector<CharId> ids = {1, 1, 0, 7};  // 7 is past the list and skipped
  // Repeated y characters sit at one place: one word, "xyy" once sorted by x0.
  EXPECT_EQ(extract_text_from_char_ids(chars, ids, TextSettings{}, arena), "xyy");
  EXPECT_EQ(extract_text_from_char_ids(chars, {}, TextSettings{}, arena), "");
}

TEST(CellTextTest, RightToLeftLinesInReadingOrder) {
  TestArena arena;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, double>> words;  // text, x0
    std::string expected;
  };
  // In a line with Hebrew the runs are listed from right to left, and a Latin run keeps its inner
  // order. In "runs" the drawn order L1 L2 H1 H2 12 becomes 12 H2 H1 L1 L2. Without a
  // right-to-left script the line stays as drawn, digits and brackets included.
  const Case cases[] = {
      {"two hebrew words", {{kH1, 0}, {kH2, 30}}, kH2Shown + " " + kH1Shown},
      {"latin then hebrew", {{"L1", 0}, {kH1, 30}, {kH2, 60}}, kH2Shown + " " + kH1Shown + " L1"},
      {"runs", {{"L1", 0}, {"L2", 30}, {kH1, 60}, {kH2, 90}, {"12", 120}},
       "12 " + kH2Shown + " " + kH1Shown + " L1 L2"},
      {"no rtl script", {{"b1", 0}, {"(2)", 30}}, "b1 (2)"},
  };
  for (const Case& c : cases) {
    std::vector<CharObj> chars;
    for (const auto& [text, x0] : c.words) add_text(arena, chars, text, x0, 0);
    EXPECT_EQ(text_of(chars, TextSettings{}, arena), c.expected) << c.name;
  }
}

// A letter decides the class even next to a digit; digits alone, or no text, are neutral. The
// script test covers U+1EE00, which lies beyond the 16-bit range, but not U+0700, where the Syriac
// block starts.
TEST(CellTextTest, WordBidiClasses) {
  EXPECT_EQ(word_bidi_class(kH1), WordBidiClass::Rtl);
  EXPECT_EQ(word_bidi_class("a1"), WordBidiClass::Ltr);
  EXPECT_EQ(word_bidi_class("12"), WordBidiClass::Neutral);
  EXPECT_EQ(word_bidi_class(""), WordBidiClass::Neutral);
  EXPECT_TRUE(contains_rtl_script("x\U0001EE00"));
  EXPECT_FALSE(contains_rtl_script("x\u0700"));
}

TEST(CellTextTest, CharacterDirectionRtlReadsFromTheRight) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "ab", 0, 0);
  add_text(arena, chars, "cd", 20, 0);
  TextSettings settings;
  settings.char_dir = TextDir::Rtl;
  // The expected text still runs from left to right, both within the words and between them.
  EXPECT_EQ(text_of(chars, settings, arena), "ab cd");
}

TEST(CellTextTest, LineDirectionsBttAndRtlListLinesAsTtbAndLtr) {
  TestArena arena;
  std::vector<CharObj> rows;
  add_text(arena, rows, "ab", 0, 0);
  add_text(arena, rows, "cd", 0, 20);
  TextSettings settings;
  settings.line_dir = TextDir::Btt;
  // Btt does not turn the output over: the upper line is still listed first.
  EXPECT_EQ(text_of(rows, settings, arena), "ab\ncd");

  // Columns: "ab" at x 0 reading down, "cd" at x 20.
  std::vector<CharObj> columns;
  // Gives a at (0, 0), b at (0, 10), c at (20, 0) and d at (20, 10), each 5 wide and 10 high.
  for (auto [text, x] : {std::pair{"ab", 0.0}, std::pair{"cd", 20.0}}) {
    for (int k = 0; k < 2; ++k) {
      columns.push_back(testing::make_char(arena, std::string(1, text[k]), x, 10.0 * k, x + 5,
                                           10.0 * k + 10));
    }
  }
  settings.char_dir = TextDir::Ttb;
  settings.line_dir = TextDir::Ltr;
  // The columns "ab" and "cd" are written side by side, so the first row holds their first
  // letters, "ac". Rtl lines below must give the same text.
  EXPECT_EQ(text_of(columns, settings, arena), "ac\nbd");
  settings.line_dir = TextDir::Rtl;
  EXPECT_EQ(text_of(columns, settings, arena), "ac\nbd");
}

TEST(CellTextTest, TextmapColumnsBecomeRows) {
  using Lines = std::vector<std::string>;
  // Shorter columns are filled with spaces, at the end for Ttb and at the start for Btt, so "ab"
  // beside "cde" lines up at the top or at the bottom.
  EXPECT_EQ(textmap_to_string(Lines{"ab", "cde"}, TextDir::Ltr, TextDir::Ttb), "ac\nbd\n e");
  EXPECT_EQ(textmap_to_string(Lines{"ab", "cde"}, TextDir::Ltr, TextDir::Btt), " c\nad\nbe");
  EXPECT_EQ(textmap_to_string(Lines{"abc"}, TextDir::Ltr, TextDir::Ttb), "a\nb\nc");
  // Padding counts characters, not bytes: the two accented letters take four bytes in UTF-8 but
  // fill two rows.
  EXPECT_EQ(textmap_to_string(Lines{"\u00E9\u00E9", "abc"}, TextDir::Ltr, TextDir::Ttb),
            "\u00E9a\n\u00E9b\n c");
  EXPECT_EQ(textmap_to_string(Lines{}, TextDir::Ltr, TextDir::Ttb), "");
  EXPECT_EQ(textmap_to_string(Lines{"ab", "c\u00E9"}, TextDir::Rtl, TextDir::Rtl), "\u00E9b\nca");
  EXPECT_EQ(textmap_to_string(Lines{"ab", "cd"}, TextDir::Btt, TextDir::Ltr), "cd\nab");
}

TEST(CellTextTest, ReorderVisualWordsForRtlLine) {
  // Only the text is set, so the order can come from nothing but the texts and their sequence.
  auto word = [](std::string text) {
    WordObj w;
    w.text = std::move(text);
    return w;
  };
  const WordObj l1 = word("L1"), l2 = word("L2"), r1 = word(kH1), r2 = word(kH2), n1 = word("1");
  const std::vector<const WordObj*> words = {&l1, &l2, &r1, &r2, &n1};
  // Compares pointers, so the result must refer to the very words passed in, not to copies.
  EXPECT_EQ(reorder_visual_words_for_rtl_line(words),
            (std::vector<const WordObj*>{&n1, &r2, &r1, &l1, &l2}));
}

}  // namespace
}  // namespace kordune::table
