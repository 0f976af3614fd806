/*
 * Feeds hand-placed characters to the word extraction and compares the words it returns.
 * Characters are made in a TestArena, pass with a TextSettings through extract_words or
 * extract_word_map, and texts() reduces the result to strings. Other cases call
 * char_begins_new_word and expand_ligature directly, to pin the rules one at a time. The last two
 * tests work as a pair: one starts the test binary again and again as a child, the other writes a
 * dump only when the environment variable set by the first names a file.
 */
#include "core/layout/table/words.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "table/table_test_support.h"

namespace kordune::table {
namespace {

using testing::add_text;
using testing::make_char;
using testing::TestArena;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the order of the words, so every comparison made through it checks their sequence as well
// as their text.
std::vector<std::string> texts(const std::vector<WordObj>& words) {
  std::vector<std::string> out;
  for (const WordObj& word : words) out.push_back(word.text);
  return out;
}

using Texts = std::vector<std::string>;

TEST(WordsTest, NoCharactersOrOnlyBlanksGiveNoWords) {
  TestArena arena;
  TextSettings settings;
  EXPECT_TRUE(extract_words({}, settings, arena).empty());
  std::vector<CharObj> chars;
  add_text(arena, chars, " \t", 0, 0);
  chars.push_back(make_char(arena, "\u3000", 20, 0, 25, 10));
  // An empty text counts as blank even though its box has a width, just as the ideographic space
  // before it does.
  chars.push_back(make_char(arena, "", 30, 0, 35, 10));
  EXPECT_TRUE(extract_words(chars, settings, arena).empty());
}

// The character a ends at x 5, so b at 8.0 leaves a gap of exactly 3, which still joins; a gap of
// 3.000001 splits. The comparison with the tolerance is strict.
TEST(WordsTest, GapAlongTheLineUpToTheToleranceStaysInOneWord) {
  TestArena arena;
  TextSettings settings;
  for (auto [x, expected] : {std::pair{8.0, Texts{"ab"}}, std::pair{8.000001, Texts{"a", "b"}}}) {
    const std::vector<CharObj> chars = {make_char(arena, "a", 0, 0, 5, 10),
                                        make_char(arena, "b", x, 0, x + 5, 10)};
    EXPECT_EQ(texts(extract_words(chars, settings, arena)), expected) << x;
  }
}

TEST(WordsTest, ToleranceRatioUsesThePreviousCharacterSize) {
  TestArena arena;
  TextSettings settings;
  // A fixed tolerance of 0 would split at either gap below, so a join can only come from the
  // ratio: 0.5 times size 10 allows a gap of 5.
  settings.x_tolerance = 0.0;
  settings.x_tolerance_ratio = 0.5;
  std::vector<CharObj> chars = {make_char(arena, "a", 0, 0, 5, 10),
                                make_char(arena, "b", 9.9, 0, 15, 10)};  // gap 4.9, size 10
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), Texts{"ab"});
  chars[1].x0 = 10.1;  // gap 5.1
  // The parentheses around the braces are needed: the preprocessor would take the comma inside
  // them for one between macro arguments.
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), (Texts{"a", "b"}));
  // A vertical ratio splits lines of characters that step across the line.
  settings.y_tolerance_ratio = 0.1;
  // The gap along the line is now 1, well under the 5 allowed, which leaves the step across as the
  // only cause for a split.
  chars[1].x0 = 6;
  chars[1].top = 1.5;  // 1.5 across, tolerance 1; still one line by y_tolerance 3
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), (Texts{"a", "b"}));
}

TEST(WordsTest, BlankCharactersEndWordsUnlessKept) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "ab cd", 0, 0);
  TextSettings settings;
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), (Texts{"ab", "cd"}));
  // The space now joins the word like any other character instead of ending it.
  settings.keep_blank_chars = true;
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), Texts{"ab cd"});

  // An empty text is blank; kept, it is contained in every split setting and stands alone.
  const std::vector<CharObj> with_empty = {make_char(arena, "a", 0, 0, 5, 10),
                                           make_char(arena, "", 5, 0, 10, 10),
                                           make_char(arena, "b", 10, 0, 15, 10)};
  EXPECT_EQ(texts(extract_words(with_empty, settings, arena)), (Texts{"a", "", "b"}));
  // The empty text no longer yields a word; a and b stay apart, their gap of 5 being above the
  // default tolerance of 3.
  settings.keep_blank_chars = false;
  EXPECT_EQ(texts(extract_words(with_empty, settings, arena)), (Texts{"a", "b"}));
}

// Each character found in the setting ends the word before it and stands as a word of its own, so
// neighbours such as ")" and "." do not merge.
TEST(WordsTest, SplitAtPunctuation) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "f(a,b).", 0, 0);
  TextSettings settings;
  settings.split_at_punctuation = "(),.";
  EXPECT_EQ(texts(extract_words(chars, settings, arena)),
            (Texts{"f", "(", "a", ",", "b", ")", "."}));
  // A character whose text is "fi" splits only where the setting holds those two letters.
  const std::vector<CharObj> ligature = {make_char(arena, "x", 0, 0, 5, 10),
                                         make_char(arena, "fi", 5, 0, 10, 10)};
  // Both letters are present but in the other order, so a search for "fi" as one piece fails and
  // the ligature text stays in the word.
  settings.split_at_punctuation = "if";
  EXPECT_EQ(texts(extract_words(ligature, settings, arena)), Texts{"xfi"});
  // Here "fi" appears as one piece after the dot, so the character is split off.
  settings.split_at_punctuation = ".fi";
  EXPECT_EQ(texts(extract_words(ligature, settings, arena)), (Texts{"x", "fi"}));
}

TEST(WordsTest, LigaturesExpandWhenAsked) {
  EXPECT_EQ(expand_ligature("\uFB03", true), "ffi");
  EXPECT_EQ(expand_ligature("\uFB03", false), "\uFB03");
  EXPECT_EQ(expand_ligature("\uFB06", true), "st");
  // The whole text has to be a ligature; one that follows another letter is left as it is.
  EXPECT_EQ(expand_ligature("x\uFB01", true), "x\uFB01");
  TestArena arena;
  const std::vector<CharObj> chars = {make_char(arena, "\uFB03", 0, 0, 5, 10),
                                      make_char(arena, "x", 5, 0, 10, 10)};
  TextSettings settings;
  // Expansion is on by default and happens per character, so the word holds more letters than it
  // has characters.
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), Texts{"ffix"});
  settings.expand_ligatures = false;
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), Texts{"\uFB03x"});
}

TEST(WordsTest, WordGeometry) {
  TestArena arena;
  // The two boxes differ in top and bottom, so the word's box has to be their union: top min(2, 0)
  // = 0, bottom max(10, 12) = 12.
  std::vector<CharObj> chars = {make_char(arena, "a", 0, 2, 5, 10),
                                make_char(arena, "b", 5, 0, 10, 12)};
  chars[0].doctop = 802;  // the page sits 800 below the document's top
  const std::vector<WordObj> words = extract_words(chars, TextSettings{}, arena);
  // Stops the test here on a wrong count, since words[0] below needs an element.
  ASSERT_EQ(words.size(), 1u);
  const WordObj& w = words[0];
  EXPECT_EQ(w.x0, 0);
  EXPECT_EQ(w.x1, 10);
  EXPECT_EQ(w.top, 0);
  EXPECT_EQ(w.bottom, 12);
  // The offset is a's doctop minus its top, 802 - 2 = 800, added to the word's own top of 0, which
  // comes from b.
  EXPECT_EQ(w.doctop, 800);
  EXPECT_EQ(w.width, 10);
  EXPECT_EQ(w.height, 12);
  EXPECT_TRUE(w.upright);
  EXPECT_EQ(w.direction, TextDir::Ltr);
}

// A new word begins when the character starts before the previous one in reading direction, when
// the gap between them exceeds the tolerance, or when it lies too far across the line. For Rtl the
// gap runs from the current x1 to the previous x0: 10 - 6.9 = 3.1, more than 3, splits. With NaN
// every such comparison is false, so nothing splits.
TEST(WordsTest, CharBeginsNewWordInEveryDirection) {
  TestArena arena;
  const CharObj prev = make_char(arena, "a", 10, 10, 20, 20);
  struct Case {
    TextDir dir;
    // Same order as the arguments of make_char; the previous character spans 10 to 20 on both
    // axes.
    double x0, top, x1, bottom;
    bool expected;
  };
  const Case cases[] = {
      {TextDir::Ttb, 10, 20, 20, 30, false},    // directly below
      {TextDir::Ttb, 10, 9, 20, 19, true},      // went backwards (up)
      {TextDir::Ttb, 10, 23.5, 20, 33, true},   // gap 3.5 > 3
      {TextDir::Ttb, 14, 20, 24, 30, true},     // 4 across
      {TextDir::Btt, 10, 0, 20, 10, false},     // directly above
      {TextDir::Btt, 10, 11, 20, 21, true},     // went backwards (down)
      {TextDir::Btt, 10, -3.5, 20, 6.5, true},  // gap 3.5
      {TextDir::Ltr, 20, 10, 30, 20, false},
      {TextDir::Ltr, 9.9, 10, 19.9, 20, true},  // starts left of prev.x0
      {TextDir::Ltr, 23, 12.9, 30, 20, false},  // gap 3, 2.9 across
      {TextDir::Ltr, 23, 13.1, 30, 20, true},
      {TextDir::Rtl, 0, 10, 10, 20, false},
      {TextDir::Rtl, 1, 10, 20.1, 20, true},    // ends right of prev.x1
      {TextDir::Rtl, -3, 10, 6.9, 20, true},    // gap 3.1
      {TextDir::Ltr, kNaN, kNaN, 30, 20, false},  // NaNs never split
  };
  for (const Case& c : cases) {
    const CharObj curr = make_char(arena, "b", c.x0, c.top, c.x1, c.bottom);
    EXPECT_EQ(char_begins_new_word(prev, curr, c.dir, 3.0, 3.0), c.expected)
        << static_cast<int>(c.dir) << " " << c.x0 << " " << c.top;
  }
}

// Both inputs list their characters against the usual reading order, so the expected texts show
// sorting by position and not the order given. The column splits under Ltr characters because a
// and b lie 10 apart in top and so fall on different lines.
TEST(WordsTest, DirectionsOfLinesAndCharacters) {
  TestArena arena;
  // A column: a above b, both at x 0..5.
  const std::vector<CharObj> column = {make_char(arena, "b", 0, 10, 5, 20),
                                       make_char(arena, "a", 0, 0, 5, 10)};
  // A row: c left of d.
  const std::vector<CharObj> row = {make_char(arena, "d", 5, 0, 10, 10),
                                    make_char(arena, "c", 0, 0, 5, 10)};
  struct Case {
    const char* name;
    TextDir line_dir, char_dir;
    // Points at the vectors above, which outlive the table.
    const std::vector<CharObj>* chars;
    Texts expected;
  };
  const Case cases[] = {
      {"ttb/ltr row", TextDir::Ttb, TextDir::Ltr, &row, {"cd"}},
      {"ttb/rtl row", TextDir::Ttb, TextDir::Rtl, &row, {"dc"}},
      {"ltr/ttb column", TextDir::Ltr, TextDir::Ttb, &column, {"ab"}},
      {"ltr/btt column", TextDir::Ltr, TextDir::Btt, &column, {"ba"}},
      {"ttb/ltr column splits", TextDir::Ttb, TextDir::Ltr, &column, {"a", "b"}},
  };
  for (const Case& c : cases) {
    TextSettings settings;
    settings.line_dir = c.line_dir;
    settings.char_dir = c.char_dir;
    const std::vector<WordObj> words = extract_words(*c.chars, settings, arena);
    EXPECT_EQ(texts(words), c.expected) << c.name;
    // A word reports the direction its characters run in, not that of its lines.
    EXPECT_EQ(words.front().direction, c.char_dir) << c.name;
  }
}

// Turning the line direction round reorders the lines but leaves the characters within each line
// alone: cd comes first and still reads cd.
TEST(WordsTest, LinesOfBttAndRtlLineDirections) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "ab", 0, 0);
  add_text(arena, chars, "cd", 0, 20);
  TextSettings settings;
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), (Texts{"ab", "cd"}));
  settings.line_dir = TextDir::Btt;  // bottom-most line first
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), (Texts{"cd", "ab"}));
}

TEST(WordsTest, RotatedCharactersUnderTheDefaults) {
  TestArena arena;
  // Rotated characters stacked downwards: their lines run Ltr, their characters Ttb.
  std::vector<CharObj> chars = {make_char(arena, "y", 50, 10, 60, 20, false),
                                make_char(arena, "x", 50, 0, 60, 10, false)};
  // Added last and still expected first, since upright and rotated characters are handled as
  // separate groups.
  add_text(arena, chars, "up", 0, 0);
  TextSettings settings;
  const std::vector<WordObj> words = extract_words(chars, settings, arena);
  // Upright words come first, whatever the input order.
  EXPECT_EQ(texts(words), (Texts{"up", "xy"}));
  EXPECT_EQ(words[1].direction, TextDir::Ttb);
  EXPECT_FALSE(words[1].upright);

  settings.vertical_ttb = false;  // rotated characters read bottom to top
  // Index 1 is the rotated word, as the upright one precedes it.
  EXPECT_EQ(texts(extract_words(chars, settings, arena))[1], "yx");
  // Put back so that char_dir_rotated alone accounts for the reversal that follows.
  settings.vertical_ttb = true;
  settings.char_dir_rotated = TextDir::Btt;
  EXPECT_EQ(texts(extract_words(chars, settings, arena))[1], "yx");
}

TEST(WordsTest, HorizontalRtlReadsUprightWordsFromTheRightWithoutBidi) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "ab", 0, 0);
  add_text(arena, chars, "\u05D0\u05D1", 20, 0);
  TextSettings settings;
  settings.horizontal_ltr = false;
  const std::vector<WordObj> words = extract_words(chars, settings, arena);
  // Read from the right, the group at x 20 comes before the one at 0, and each group is reversed
  // by position. The Hebrew letters get no further reordering, or they would be back in the order
  // they were added.
  EXPECT_EQ(texts(words), (Texts{"\u05D1\u05D0", "ba"}));
  EXPECT_EQ(words[0].direction, TextDir::Rtl);
}

TEST(WordsTest, DefaultDirectionsPutWordsIntoDisplayOrder) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "\u05D0\u05D1\u05D2", 0, 0);  // drawn in logical order, left to right
  const std::vector<WordObj> words = extract_words(chars, TextSettings{}, arena);
  EXPECT_EQ(texts(words), Texts{"\u05D2\u05D1\u05D0"});
  // Any other direction keeps the characters' order.
  TextSettings settings;
  // Reading from the right reverses the three letters by position alone, which happens to give the
  // same text as the reordering under the defaults.
  settings.char_dir = TextDir::Rtl;
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), Texts{"\u05D2\u05D1\u05D0"});
  settings.char_dir = TextDir::Ltr;
  // With Btt lines the reordering does not apply, so the letters come out from left to right as
  // they were drawn.
  settings.line_dir = TextDir::Btt;
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), Texts{"\u05D0\u05D1\u05D2"});
}

TEST(WordsTest, TextFlowKeepsTheGivenOrder) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "cd", 20, 0);
  add_text(arena, chars, "ab", 0, 0);
  TextSettings settings;
  // Without text flow the characters are sorted by position first, so ab leads although it was
  // added second.
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), (Texts{"ab", "cd"}));
  settings.use_text_flow = true;  // c, d, then a: a goes backwards and starts a word
  EXPECT_EQ(texts(extract_words(chars, settings, arena)), (Texts{"cd", "ab"}));
}

TEST(WordsTest, WordMapKeepsEachWordsCharacters) {
  TestArena arena;
  std::vector<CharObj> chars;
  add_text(arena, chars, "ba", 0, 0);
  // Taken only once chars has stopped growing, since a later insertion could move the elements and
  // leave these pointers dangling. The order is reversed, so the entry must sort them back.
  std::vector<const CharObj*> refs = {&chars[1], &chars[0]};
  const std::vector<WordEntry> entries = extract_word_map(refs, TextSettings{}, arena);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].word.text, "ba");
  // Compares addresses: the entry refers to the caller's own characters, not to copies.
  EXPECT_EQ(entries[0].chars, (std::vector<const CharObj*>{&chars[0], &chars[1]}));
}

// A page mixing upright and rotated characters on several lines, as text.
std::string dump_mixed_page_words() {
  TestArena arena;
  std::vector<CharObj> chars;
  for (int line = 0; line < 6; ++line) {
    // Each line starts 10 further left and 15 lower: row0 at x 100, top 0, and row5 at x 50, top
    // 75. Sorting by x and sorting by line therefore disagree.
    add_text(arena, chars, "row" + std::to_string(line), 100 - 10.0 * line, 15.0 * line);
    for (int k = 0; k < 3; ++k) {
      // The rotated columns are 10 wide and 12 apart, so 300 to 310 is followed by 312 to 322, a
      // gap of only 2. Each holds k, l and m stacked from top 0 to 30.
      const double x = 300 + 12.0 * line;
      chars.push_back(make_char(arena, std::string(1, static_cast<char>('k' + k)), x, 10.0 * k,
                                x + 10, 10.0 * k + 10, false));
    }
  }
  std::ostringstream out;
  for (const WordObj& w : extract_words(chars, TextSettings{}, arena)) {
    out << w.text << ' ' << w.x0 << ' ' << w.top << ' ' << static_cast<int>(w.direction) << '\n';
  }
  return out.str();
}

// Its value is the path to write to; its mere presence turns the dump test on.
constexpr const char* kDumpEnv = "KORDUNE_TABLE_WORDS_DUMP";

// Run only by SameWordsInSeparateProcesses, in a child process.
TEST(WordsTest, DumpForDeterminismCheck) {
  const char* path = std::getenv(kDumpEnv);
  if (path == nullptr) GTEST_SKIP() << "run by WordsTest.SameWordsInSeparateProcesses";
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // process exits.
  std::ofstream(path) << dump_mixed_page_words();
}

// A result that hung on addresses or other per-process state could stay the same within one
// process and still change between runs, hence the fresh processes.
TEST(WordsTest, SameWordsInSeparateProcesses) {
  char self[4096] = {};
  // readlink writes no terminating null; the zeroed buffer and the byte held back supply it.
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  const std::string expected = dump_mixed_page_words();
  ASSERT_NE(expected.find("kl"), std::string::npos);  // rotated words are in the dump
  // The process id keeps test runs going on at the same time from sharing a file.
  const std::string path =
      ::testing::TempDir() + "kordune_words_dump_" + std::to_string(getpid()) + ".txt";
  // The filter confines the child to the dump test; without it the child would run this test too
  // and start children of its own. The quotes let the path contain spaces.
  const std::string command = "'" + std::string(self) +
                              "' --gtest_filter=WordsTest.DumpForDeterminismCheck >/dev/null 2>&1";
  ASSERT_EQ(setenv(kDumpEnv, path.c_str(), 1), 0);
  for (int run = 0; run < 20; ++run) {
    // Removes the dump of the previous run, so a child that writes nothing cannot pass on an old
    // file.
    std::remove(path.c_str());
    ASSERT_EQ(std::system(command.c_str()), 0) << run;
    std::stringstream dumped;
    dumped << std::ifstream(path).rdbuf();
    EXPECT_EQ(dumped.str(), expected) << "run " << run;
  }
  // Without this, a repeat of the tests in this process would run the dump test instead of
  // skipping it.
  unsetenv(kDumpEnv);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace kordune::table
