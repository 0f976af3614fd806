#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/layout/analysis/box_grouping.h"
#include "core/layout/analysis/line_grouping.h"
#include "core/layout/types/textbox.h"
#include "layout/layout_fixtures.h"

namespace kordune {
namespace {

using testing::make_char;

const std::string kAlef = "\u05D0", kBet = "\u05D1", kGimel = "\u05D2";

// A horizontal line of the given texts, one character each, 10 units apart.
template <class Line>
Line line_of(const std::vector<std::string>& texts, double y) {
  Line line(0.1);
  double x = 0;
  for (const std::string& text : texts) {
    line.add_element(make_char({x, y, x + 10, y + 10}, text));
    x += 10;
  }
  line.add_element(LTAnno("\n"));
  return line;
}

TEST(TextOutputTest, LineTextIsReorderedAndNormalised) {
  EXPECT_EQ(LTTextLineHorizontal(0.1).get_text(), "");
  EXPECT_EQ((line_of<LTTextLineHorizontal>({kAlef, kBet, kGimel}, 0).get_text()),
            kGimel + kBet + kAlef + "\n");
  // Vertical lines take the same procedure.
  EXPECT_EQ((line_of<LTTextLineVertical>({kAlef, kBet}, 0).get_text()), kBet + kAlef + "\n");
  // U+FEFB (lam with alef) becomes lam, alef in logical order where it stood; the ligature
  // U+FB01 is normalised too, because the line holds a presentation form.
  EXPECT_EQ((line_of<LTTextLineHorizontal>({"\u0628", "\uFEFB", " ", "\uFB01"}, 0).get_text()),
            "fi \u0644\u0627\u0628\n");
  EXPECT_EQ((line_of<LTTextLineHorizontal>({"\uFB01", "x"}, 0).get_text()), "\uFB01x\n");
}

TEST(TextOutputTest, BoxTextReordersEachLineOnItsOwn) {
  LTTextBoxHorizontal box;
  EXPECT_EQ(box.get_text(), "");
  box.add(line_of<LTTextLineHorizontal>({kAlef, kBet}, 20));
  box.add(line_of<LTTextLineHorizontal>({"a", " ", kGimel, "1", "2"}, 0));
  EXPECT_EQ(box.get_text(), kBet + kAlef + "\n" + "a 12" + kGimel + "\n");
  EXPECT_EQ(TextBoxType(box).get_text(), box.get_text());
}

// Characters to lines to boxes to text: two Hebrew lines drawn right to left in one box, and a
// line of spaces that goes into no box.
TEST(TextOutputTest, GroupedPageText) {
  LayoutArena arena;
  // Logical order alef, bet, gimel, drawn from the right.
  const double xs[] = {20, 10, 0};
  const std::string first[] = {kAlef, kBet, kGimel};
  for (int k = 0; k < 3; ++k) arena.push_char(make_char({xs[k], 100, xs[k] + 10, 110}, first[k]));
  arena.push_char(make_char({20, 88, 30, 98}, kGimel));
  arena.push_char(make_char({10, 88, 20, 98}, kAlef));
  arena.push_char(make_char({0, 300, 10, 310}, " "));

  const std::vector<LineId> lines = group_objects_arena(LAParams{}, arena);
  ASSERT_EQ(lines.size(), 3u);
  std::vector<LineId> non_empty, empty;
  for (LineId id : lines) (arena.line_is_empty(id) ? empty : non_empty).push_back(id);
  EXPECT_EQ(empty, (std::vector<LineId>{2}));
  const std::vector<BoxId> boxes = group_textlines_arena(LAParams{}, arena, non_empty);
  ASSERT_EQ(boxes.size(), 1u);
  TextBoxType box = arena.materialize_box(boxes[0]);
  box.analyze();
  EXPECT_EQ(box.get_text(), kGimel + kBet + kAlef + "\n" + kAlef + kGimel + "\n");
}

}  // namespace
}  // namespace kordune
