/*
 * Checks the path from text boxes to numbered reading order on LTTextGroup trees.
 * group_textboxes_exact_owned takes the boxes and returns groups, or hands the boxes back when its
 * queue limit is reached. LTTextGroup::analyze then orders children and lines for a given
 * boxes_flow, and IndexAssigner numbers the boxes in the order it finds them, so numbering gives
 * reading order only after analyze. A randomized test holds this path against the TextHierarchy
 * functions, which work on bare geometry.
 */
#include "core/layout/analysis/text_grouping.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/layout/analysis/reading_order.h"
#include "layout_fixtures.h"

namespace kordune {
namespace {

using testing::make_char;

// The single character spans the full line box, so the line and its content agree on the extent.
LTTextLineHorizontal hline(const PlaneBox& box, std::string text) {
  LTTextLineHorizontal line(0.1);
  line.component = LTComponent(box);
  line.add_element(make_char(box, std::move(text)));
  return line;
}

// A horizontal box of one line per given box, the lines added in the order given.
TextBoxType hbox(const std::vector<PlaneBox>& lines, const std::string& text = "x") {
  LTTextBoxHorizontal box;
  for (const PlaneBox& line : lines) box.add(hline(line, text));
  return TextBoxType(std::move(box));
}

TextBoxType vbox(const PlaneBox& line_box) {
  LTTextBoxVertical box;
  LTTextLineVertical line(0.1);
  // The line has no characters; its extent comes solely from the component set here.
  line.component = LTComponent(line_box);
  box.add(std::move(line));
  return TextBoxType(std::move(box));
}

LAParams flow(double bf) {
  LAParams params;
  params.boxes_flow = bf;
  return params;
}

// The x0 of each box under a group, in element order: the tests tell boxes apart by it.
std::vector<double> box_x0s(const LTTextGroup& group) {
  std::vector<double> out;
  for (const TextBoxType& box : group.collect_textboxes()) out.push_back(box.x0());
  return out;
}

TEST(TextGroupingTest, BuildsLayoutGroupsInMergeOrder) {
  // The blocked-pair layout: A-B is set aside, [A, C] is made first, then [[A, C], B].
  std::vector<TextBoxType> boxes = {hbox({{0, 0, 10, 10}}, "A"), hbox({{12, 0, 22, 10}}, "B"),
                                    vbox({10.5, -20, 11.5, 30})};
  // C occupies x 10.5 to 11.5, inside the gap from 10 to 12 between A and B, so a box drawn around
  // A and B would run into it.
  TextGroupingResult result = group_textboxes_exact_owned(LAParams{}, std::move(boxes));
  ASSERT_EQ(result.status, HierarchyStatus::kBuilt);
  ASSERT_EQ(result.groups.size(), 1U);
  const LTTextGroup& root = result.groups[0];
  EXPECT_TRUE(root.is_vertical());  // the vertical box C rises through [A, C]
  EXPECT_EQ(root.bbox(), (PlaneBox{0, -20, 22, 30}));
  ASSERT_EQ(root.elements.size(), 2U);
  const LTTextGroup* inner = root.elements[0].group();
  ASSERT_NE(inner, nullptr);
  EXPECT_TRUE(inner->is_vertical());
  EXPECT_EQ(inner->bbox(), (PlaneBox{0, -20, 11.5, 30}));
  EXPECT_EQ(box_x0s(*inner), (std::vector<double>{0, 10.5}));
  EXPECT_EQ(root.elements[1].get_if<TextBoxType>()->x0(), 12);
  EXPECT_TRUE(result.boxes.empty());
}

TEST(TextGroupingTest, NoBoxesNoGroupsAndOneBoxAHorizontalGroup) {
  TextGroupingResult none = group_textboxes_exact_owned(LAParams{}, {});
  // Empty input counts as built. A caller must therefore tell a fallback by the status, not by the
  // absence of groups.
  EXPECT_EQ(none.status, HierarchyStatus::kBuilt);
  EXPECT_TRUE(none.groups.empty());

  std::vector<TextBoxType> one;
  one.push_back(vbox({1, 2, 3, 4}));
  TextGroupingResult single = group_textboxes_exact_owned(LAParams{}, std::move(one));
  ASSERT_EQ(single.groups.size(), 1U);
  // The group made for a lone box doesn't take over its direction: the box inside is still
  // vertical.
  EXPECT_FALSE(single.groups[0].is_vertical());
  EXPECT_EQ(single.groups[0].bbox(), (PlaneBox{1, 2, 3, 4}));
  ASSERT_EQ(single.groups[0].elements.size(), 1U);
  EXPECT_TRUE(single.groups[0].elements[0].is_vertical());
}

TEST(TextGroupingTest, FallbackGivesTheBoxesBack) {
  std::vector<TextBoxType> boxes;
  // Thirty boxes form 30 x 29 / 2 = 435 pairs, well above the limit of 64 passed below.
  for (int k = 0; k < 30; ++k) boxes.push_back(hbox({{0, double(k), 100, k + 1.5}}));
  TextGroupingResult result =
      group_textboxes_exact_owned(LAParams{}, std::move(boxes), HierarchyLimits{64});
  EXPECT_EQ(result.status, HierarchyStatus::kQueueLimit);
  EXPECT_TRUE(result.groups.empty());
  ASSERT_EQ(result.boxes.size(), 30U);
  for (int k = 0; k < 30; ++k) {
    // y0 equals the input position, so this checks that the order survived; index -1 shows that no
    // box was numbered.
    EXPECT_EQ(result.boxes[k].y0(), k);
    EXPECT_EQ(result.boxes[k].index(), -1);
  }
}

TEST(TextGroupingTest, AnalyzeOrdersLinesAndElements) {
  // Two columns; the box of the left column lists its lines bottom up.
  std::vector<TextBoxType> boxes = {hbox({{300, 690, 500, 700}}, "R"),
                                    hbox({{0, 670, 200, 680}, {0, 690, 200, 700}}, "L")};
  TextGroupingResult result = group_textboxes_exact_owned(LAParams{}, std::move(boxes));
  ASSERT_EQ(result.groups.size(), 1U);
  LTTextGroup& root = result.groups[0];
  EXPECT_EQ(box_x0s(root), (std::vector<double>{300, 0}));  // merge order: input order
  // The sort key is (1 - bf) * x0 - (1 + bf) * (y0 + y1), smallest first. R gives 150 - 1.5 * 1390
  // = -1935 and L gives 0 - 1.5 * 1370 = -2055, so the left box moves ahead.
  root.analyze(flow(0.5));
  EXPECT_EQ(box_x0s(root), (std::vector<double>{0, 300}));
  // This reference points into the tree, so it is used up before the second analyze reorders the
  // elements.
  const auto& lines =
      root.elements[0].get_if<TextBoxType>()->get_if<LTTextBoxHorizontal>()->lines;
  ASSERT_EQ(lines.size(), 2U);
  EXPECT_EQ(lines[0].component.y1, 700);  // top line first
  // bf +1 orders by height alone: the right box (690..700) is above the left (670..700).
  root.analyze(flow(1.0));
  EXPECT_EQ(box_x0s(root), (std::vector<double>{300, 0}));
}

TEST(TextGroupingTest, IndexAssignerNumbersAcrossRootsAndCollectsInOrder) {
  // Root 1: [[b0, b1], b2]; root 2: [b3, b4] (built by hand).
  auto group_of = [](std::vector<TextGroupElement> elements) {
    return LTTextGroup(std::move(elements), false);
  };
  LTTextGroup first = group_of(
      {TextGroupElement(group_of({TextGroupElement(hbox({{0, 0, 1, 1}})),
                                  TextGroupElement(hbox({{1, 0, 2, 1}}))})),
       TextGroupElement(hbox({{2, 0, 3, 1}}))});
  LTTextGroup second =
      group_of({TextGroupElement(hbox({{3, 0, 4, 1}})), TextGroupElement(hbox({{4, 0, 5, 1}}))});
  // One assigner serves both roots because its counter carries over: the first run hands out 0 to
  // 2, and the second goes on from 3.
  IndexAssigner assigner;
  assigner.run(first);
  assigner.run(second);
  EXPECT_EQ(assigner.index, 5);
  std::vector<std::int32_t> indices;
  for (const LTTextGroup* g : {&first, &second}) {
    for (const TextBoxType& box : g->collect_textboxes()) indices.push_back(box.index());
  }
  EXPECT_EQ(indices, (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
}

TEST(TextGroupingTest, LayoutGroupsNumberBoxesAsTheNeutralTree) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> pos(0, 500), size(1, 80);
  for (int round = 0; round < 40; ++round) {
    const int count = 1 + round * 3;
    std::vector<TextBoxType> boxes;
    std::vector<TextBoxGeometry> geometry;
    for (int i = 0; i < count; ++i) {
      const double x = pos(rng), y = pos(rng), w = size(rng), h = size(rng) / 4;
      // Every sixth box is vertical, made narrow and tall. The flag stored in the geometry below
      // must use the same condition, or the two trees would start from different input.
      boxes.push_back(i % 6 == 0 ? vbox({x, y, x + w / 8, y + h * 8})
                                 : hbox({{x, y, x + w, y + h}}));
      const PlaneBox b = boxes.back().bbox();
      geometry.push_back({Rect{b[0], b[1], b[2], b[3]}, i % 6 == 0});
    }
    // Cycles through -1, -0.5, 0, 0.5 and 1, both extremes included.
    const double bf = (round % 5) / 2.0 - 1.0;
    TextHierarchy neutral = group_textboxes_exact(geometry);
    ASSERT_TRUE(neutral.ok());
    analyze_text_hierarchy(neutral, bf);

    // Passed without a move, since the inputs are needed again for the lookup below.
    TextGroupingResult result = group_textboxes_exact_owned(flow(bf), boxes);
    ASSERT_EQ(result.groups.size(), 1U);
    IndexAssigner assigner;
    for (LTTextGroup& group : result.groups) {
      group.analyze(flow(bf));
      assigner.run(group);
    }
    // Each collected box is found by its box among the inputs and carries that input's number.
    std::vector<std::int32_t> got;
    for (const TextBoxType& box : result.groups[0].collect_textboxes()) {
      // The lookup relies on the boxes being distinct. Two equal ones would add two numbers for
      // one box, and the size check after the loop would fail.
      for (int i = 0; i < count; ++i) {
        if (boxes[i].bbox() == box.bbox()) got.push_back(neutral.index[i]);
      }
      EXPECT_EQ(got.back(), box.index());
    }
    ASSERT_EQ(got.size(), static_cast<std::size_t>(count)) << round;
    // Collected boxes must carry 0, 1, 2 and so on, which shows that the tree is in reading order
    // and agrees with the neutral numbering.
    for (int k = 0; k < count; ++k) EXPECT_EQ(got[k], k) << round;
  }
}

TEST(TextGroupingTest, DeepGroupTreesNeedNoRecursion) {
  // A chain 200,000 groups deep, each holding the previous group and one more box.
  constexpr int kDepth = 200'000;
  LTTextGroup chain({TextGroupElement(hbox({{0, 0, 1, 1}}))}, false);
  for (int k = 1; k < kDepth; ++k) {
    // The vector is filled by emplace_back so that the chain is moved in; a braced list would copy
    // the chain built so far on each round.
    std::vector<TextGroupElement> elements;
    elements.emplace_back(hbox({{double(k), 0, k + 1.0, 1}}));  // the later box first
    elements.emplace_back(std::move(chain));
    chain = LTTextGroup(std::move(elements), false);
  }
  chain.analyze(flow(0.5));
  IndexAssigner assigner;
  assigner.run(chain);
  const std::vector<TextBoxType> boxes = chain.collect_textboxes();
  ASSERT_EQ(boxes.size(), static_cast<std::size_t>(kDepth));
  // The boxes share one height, so x0 alone decides and box k must end up at position k, which
  // takes a swap at each level. The chain is destroyed at the end of the test, so its destructor
  // has to cope with the same depth.
  for (int k = 0; k < kDepth; ++k) {
    ASSERT_EQ(boxes[k].x0(), k);
    ASSERT_EQ(boxes[k].index(), k);
  }
}

}  // namespace
}  // namespace kordune
