/*
 * Runs the analysis that turns a container's loose characters into lines, boxes and, when a flow
 * value is set, a hierarchy of groups, then looks at the resulting items. The tests build small
 * pages from characters and drawn shapes, analyse them in place, and check the kind, order, text
 * and numbering of what comes out. Without a flow value there are no groups and boxes keep index
 * -1; with one, boxes are numbered in reading order. The ordering helpers are also called directly
 * on bare boxes, to reach the queue limit, rounding ties and saturated keys.
 */
#include "core/layout/analysis/container_analysis.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "core/layout/types/container.h"
#include "core/layout/types/item.h"
#include "layout/layout_fixtures.h"

namespace kordune {
namespace {

using testing::make_char;

// An absent flow selects the plain positional order and leaves the groups absent; a number selects
// the hierarchy.
LAParams with_flow(std::optional<double> flow) {
  LAParams params;
  params.boxes_flow = flow;
  return params;
}

// Three lines of two characters each, 10 high and 2 apart, starting at (x, top).
void add_column(LTLayoutContainer& c, double x, double top) {
  // With top = 700 the lines span 690 to 700, 678 to 688 and 666 to 676, and each is 12 wide. The
  // bounds expected by the tests follow from these numbers.
  for (int line = 0; line < 3; ++line) {
    const double y1 = top - 12 * line;
    c.add(make_char({x, y1 - 10, x + 6, y1}, "a"));
    c.add(make_char({x + 6, y1 - 10, x + 12, y1}, "b"));
  }
}

std::vector<LTItemKind> kinds(const LTLayoutContainer& c) {
  std::vector<LTItemKind> out;
  for (const LTItem& item : c.items) out.push_back(item.kind());
  return out;
}

TEST(ContainerAnalysisTest, WithoutCharactersNothingChanges) {
  LTLayoutContainer c({0, 0, 100, 100});
  c.add(LTRect(1, {0, 0, 5, 5}, true, false, false, std::nullopt, std::nullopt));
  LTFigure figure("Fm0", {0, 0, 10, 10}, kMatrixIdentity);
  figure.add(make_char({1, 1, 3, 3}, "x"));
  c.add(std::move(figure));
  c.add(LTLine(1, {0, 0}, {9, 9}, true, false, false, std::nullopt, std::nullopt));
  // A group is put in beforehand so that the test can tell an untouched container from one whose
  // groups were reset to an empty list.
  c.groups = std::vector<LTTextGroup>{LTTextGroup({}, false)};
  c.analyze(with_flow(0.5));
  EXPECT_EQ(kinds(c), (std::vector{LTItemKind::Rect, LTItemKind::Figure, LTItemKind::Line}));
  ASSERT_TRUE(c.groups);
  EXPECT_EQ(c.groups->size(), 1u);  // left as it was
  // Characters of figures are not grouped.
  EXPECT_EQ(c.items[1].figure()->container.items[0].kind(), LTItemKind::Char);
}

TEST(ContainerAnalysisTest, WhiteSpaceMakesLinesButNoBoxes) {
  for (const std::optional<double> flow : {std::optional<double>(0.5), std::optional<double>()}) {
    LTLayoutContainer c({0, 0, 100, 100});
    c.add(make_char({10, 10, 15, 20}, " "));
    c.add(LTRect(1, {0, 0, 5, 5}, true, false, false, std::nullopt, std::nullopt));
    c.add(make_char({15, 10, 20, 20}, " "));
    c.analyze(with_flow(flow));
    EXPECT_EQ(kinds(c), (std::vector{LTItemKind::Rect, LTItemKind::TextLine}));
    // With a flow value the groups are present but empty, since there are no boxes to group;
    // without one they are absent. Callers can therefore tell "nothing found" from "not asked
    // for".
    EXPECT_EQ(c.groups.has_value(), flow.has_value());
    if (c.groups) {
      EXPECT_TRUE(c.groups->empty());
    }
  }
}

TEST(ContainerAnalysisTest, ItemsAreTextThenOtherObjectsThenEmptyLines) {
  LTLayoutContainer c({0, 0, 612, 792});
  c.add(LTCurve(1, {{0, 0}, {1, 1}, {2, 0}}, true, false, false, std::nullopt, std::nullopt));
  add_column(c, 50, 700);
  c.add(make_char({400, 100, 400, 110}, "z"));  // no width: an empty line
  c.add(LTRect(1, {0, 0, 5, 5}, true, false, false, std::nullopt, std::nullopt));
  c.analyze(with_flow(std::nullopt));
  // The column was added between the curve and the rectangle, yet its box comes first. The two
  // shapes keep their own relative order, and the line of zero width goes last instead of forming
  // a box.
  EXPECT_EQ(kinds(c), (std::vector{LTItemKind::TextBox, LTItemKind::Curve, LTItemKind::Rect,
                                   LTItemKind::TextLine}));
  EXPECT_EQ(c.items[0].get_if<TextBoxType>()->get_text(), "ab\nab\nab\n");
  EXPECT_EQ(c.items[0].get_if<TextBoxType>()->index(), -1);
  EXPECT_FALSE(c.groups);
}

TEST(ContainerAnalysisTest, BoxesFlowNumbersBoxesAndKeepsTheHierarchy) {
  LTLayoutContainer c({0, 0, 612, 792});
  add_column(c, 300, 700);  // drawn first, but the right column
  add_column(c, 50, 700);
  c.analyze(with_flow(0.5));
  ASSERT_EQ(kinds(c), (std::vector{LTItemKind::TextBox, LTItemKind::TextBox}));
  const TextBoxType& left = *c.items[0].get_if<TextBoxType>();
  const TextBoxType& right = *c.items[1].get_if<TextBoxType>();
  EXPECT_EQ(left.x0(), 50);
  EXPECT_EQ(left.index(), 0);
  EXPECT_EQ(right.x0(), 300);
  EXPECT_EQ(right.index(), 1);
  ASSERT_TRUE(c.groups);
  ASSERT_EQ(c.groups->size(), 1u);
  const LTTextGroup& root = (*c.groups)[0];
  // The root spans both columns: x from 50 to 300 + 12 = 312, and y from the lowest line's bottom,
  // 700 - 24 - 10 = 666, to 700.
  EXPECT_EQ(root.bbox(), (PlaneBox{50, 666, 312, 700}));
  ASSERT_EQ(root.elements.size(), 2u);
  // The page holds its boxes twice: in the groups and, as copies, in its items.
  const TextBoxType* first = root.elements[0].get_if<TextBoxType>();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->index(), 0);
  EXPECT_EQ(first->bbox(), left.bbox());
  EXPECT_EQ(first->get_text(), left.get_text());
}

// Dropping the groups changes nothing in the items: the same boxes, numbers and texts, in the
// same order, while `groups` stays absent.
TEST(ContainerAnalysisTest, DroppedGroupsLeaveTheSameItems) {
  // Analysis rewrites the container it is called on, so each run needs a freshly built page. The
  // lone space adds a line that belongs to no box, which puts an item other than a box into the
  // comparison.
  const auto page = [] {
    LTLayoutContainer c({0, 0, 612, 792});
    add_column(c, 300, 700);
    add_column(c, 50, 700);
    add_column(c, 50, 500);
    c.add(make_char({0, 300, 10, 310}, " "));
    return c;
  };
  LTLayoutContainer kept = page();
  kept.analyze(with_flow(0.5));
  LTLayoutContainer dropped = page();
  dropped.analyze(with_flow(0.5), TextGroups::kDropped);
  EXPECT_TRUE(kept.groups);
  EXPECT_FALSE(dropped.groups);
  ASSERT_EQ(kinds(dropped), kinds(kept));
  for (std::size_t i = 0; i < kept.items.size(); ++i) {
    const TextBoxType* want = kept.items[i].get_if<TextBoxType>();
    const TextBoxType* got = dropped.items[i].get_if<TextBoxType>();
    // Both must be boxes or neither; the null check that follows can then skip the pair without
    // hiding a mismatch.
    ASSERT_EQ(got == nullptr, want == nullptr);
    if (want == nullptr) continue;
    EXPECT_EQ(got->index(), want->index());
    EXPECT_EQ(got->bbox(), want->bbox());
    EXPECT_EQ(got->get_text(), want->get_text());
  }
}

// Giving up on the hierarchy is reported by the false result, and the boxes must still be usable
// afterwards: all six present, sorted by position, and none left with a number from the abandoned
// attempt. They go in with y0 rising from 0 to 5, so the expected order is the exact reverse of
// the input.
TEST(ContainerAnalysisTest, HierarchyFallbackOrdersAsWithoutFlow) {
  // Boxes stacked on one another block every pair; a queue of one entry cannot hold them.
  std::vector<TextBoxType> boxes;
  for (int i = 0; i < 6; ++i) {
    LTTextBoxHorizontal box;
    box.component = LTComponent({0.0 + i, 0.0 + i, 100.0 - i, 100.0 - i});
    boxes.emplace_back(std::move(box));
  }
  HierarchyLimits limits;
  limits.max_queue_entries = 1;
  EXPECT_FALSE(order_boxes_by_flow(boxes, with_flow(0.5), limits));
  ASSERT_EQ(boxes.size(), 6u);
  // Top to bottom by y0: the innermost box (highest y0) first.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].y0(), 5.0 - static_cast<double>(i));
    EXPECT_EQ(boxes[i].index(), -1);
  }
}

TEST(ContainerAnalysisTest, TruncationSaturatesAndIgnoresNaN) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  const std::pair<double, std::int64_t> cases[] = {
      {-100000.4, -100000}, {-100000.1, -100000}, {-0.4, 0}, {0.4, 0},
      {-9.3e18, kMin},      {9.3e18, kMax},       {nan, 0},  {-9223372036854775808.0, kMin},
      {9223372036854775808.0, kMax}, {std::numeric_limits<double>::infinity(), kMax}};
  for (const auto& [x, want] : cases) EXPECT_EQ(saturating_trunc(x), want) << x;
}

// The box has bounds but no lines, which is enough for ordering because that goes by position and
// direction.
TextBoxType horizontal_box(const PlaneBox& box) {
  LTTextBoxHorizontal b;
  b.component = LTComponent(box);
  return b;
}

TextBoxType vertical_box(const PlaneBox& box) {
  LTTextBoxVertical b;
  b.component = LTComponent(box);
  return b;
}

TEST(ContainerAnalysisTest, BoxOrderWithoutFlow) {
  // Keys count thousandths: y0 100.0004 and 100.0001 tie, so x0 decides; so do 0.0004 and
  // -0.0004. Vertical boxes come first, right to left, wherever they lie.
  std::vector<TextBoxType> boxes = {
      horizontal_box({30, 100.0004, 40, 110}), horizontal_box({20, 100.0001, 30, 110}),
      horizontal_box({5, 0.0004, 6, 1}),        horizontal_box({4, -0.0004, 5, 1}),
      vertical_box({0, 0, 10, 5}),              horizontal_box({0, 500, 10, 510}),
      vertical_box({10, 0, 20, 5}),
  };
  // Only y0 differs between these two boxes, by less than a thousandth, so the keys must be equal
  // and not merely close.
  EXPECT_EQ(box_order_key(boxes[0]), box_order_key(horizontal_box({30, 100.0001, 40, 110})));
  order_boxes_without_flow(boxes);
  std::vector<std::pair<bool, double>> order;
  for (const TextBoxType& b : boxes) order.emplace_back(b.is_vertical(), b.x0());
  // The boxes with x0 20 and 30 tie at 100000 thousandths and sort left to right, as do 4 and 5,
  // which tie at 0. The box at y0 500 precedes them because higher boxes come first.
  EXPECT_EQ(order, (std::vector<std::pair<bool, double>>{
                       {true, 10}, {true, 0}, {false, 0}, {false, 20}, {false, 30}, {false, 4},
                       {false, 5}}));
  // Saturated keys: the highest box first, then the lowest, a NaN bottom counting as 0.
  std::vector<TextBoxType> far = {horizontal_box({0, -9.3e15, 1, 0}),
                                  horizontal_box({0, std::nan(""), 2, 1}),
                                  horizontal_box({0, 9.3e15, 3, 1e16})};
  // Scaled to thousandths, 9.3e15 becomes 9.3e18, beyond the 64-bit range of about 9.22e18, so
  // both outer keys saturate. The x1 values 3, 2 and 1 serve only to tell the boxes apart.
  order_boxes_without_flow(far);
  EXPECT_EQ(far[0].x1(), 3);
  EXPECT_EQ(far[1].x1(), 2);
  EXPECT_EQ(far[2].x1(), 1);
}

// What a text consumer reads of the items: kind, box, text of boxes and lines.
std::vector<std::string> reading(const LTLayoutContainer& c) {
  std::vector<std::string> out;
  for (const LTItem& item : c.items) {
    std::string text;
    if (const auto* box = item.get_if<TextBoxType>()) text = box->get_text();
    if (const auto* line = item.get_if<TextLineType>()) text = line->get_text();
    const PlaneBox b = std::visit(
        [](const auto& v) {
          // The visitor is compiled for every alternative the item can hold, including any without
          // bbox(), so the call has to be guarded at compile time.
          if constexpr (requires { v.bbox(); }) {
            return v.bbox();
          } else {
            return PlaneBox{};  // only boxes, lines and paths come out of this analysis
          }
        },
        item.value());
    out.push_back(fmt::format("{} {} {} {} {} {}", static_cast<int>(item.kind()), b[0], b[1],
                              b[2], b[3], text));
  }
  return out;
}

TEST(ContainerAnalysisTest, AnalysingThePartsMatchesAnalysingTheItems) {
  for (const std::optional<double> flow : {std::optional<double>(0.5), std::optional<double>()}) {
    LTLayoutContainer whole({0, 0, 200, 100});
    std::vector<LTChar> chars;
    std::vector<LTItem> others;
    // Both lambdas feed the same content to two places: the whole container receives characters
    // and shapes interleaved, while the separate lists keep only the order within their own sort.
    // Equal readings then show that the interleaving does not matter.
    const auto add_char = [&](const PlaneBox& box, std::string text) {
      whole.add(make_char(box, text));
      chars.push_back(make_char(box, text));
    };
    const auto add_other = [&](LTItem item) {
      // The copy has to be made before the move on the next line, which gives the item away.
      whole.add(item);
      others.push_back(std::move(item));
    };
    add_other(LTRect(1, {0, 0, 5, 5}, true, false, false, std::nullopt, std::nullopt));
    add_char({10, 80, 16, 90}, "a");
    add_char({16, 80, 22, 90}, "b");
    add_other(LTLine(1, {0, 0}, {9, 9}, true, false, false, std::nullopt, std::nullopt));
    add_char({100, 80, 106, 90}, "c");
    add_char({40, 40, 46, 50}, " ");
    whole.analyze(with_flow(flow));
    LTLayoutContainer parts({0, 0, 200, 100});
    parts.analyze_parts(std::move(chars), std::move(others), with_flow(flow));
    // The groups are compared only by presence; the items are compared by kind, bounds and text.
    EXPECT_EQ(reading(parts), reading(whole));
    EXPECT_EQ(parts.groups.has_value(), whole.groups.has_value());
  }
}

TEST(ContainerAnalysisTest, BoxesInGroupsShareTheirCharactersWithTheItems) {
  LTLayoutContainer c({0, 0, 200, 100});
  add_column(c, 10, 90);
  add_column(c, 100, 90);
  c.analyze(with_flow(0.5));
  ASSERT_TRUE(c.groups);
  std::vector<const LTTextBoxHorizontal*> grouped;
  for (const LTTextGroup& group : *c.groups) {
    // The pointers refer to boxes inside c.groups, so they hold only while the groups stay
    // unchanged. Pairing them with the items by position relies on the walk visiting boxes in the
    // same order as the items list them.
    for_each_textbox(group, [&](const TextBoxType& box) {
      grouped.push_back(box.get_if<LTTextBoxHorizontal>());
    });
  }
  ASSERT_EQ(grouped.size(), 2u);
  ASSERT_EQ(c.items.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* item = c.items[i].get_if<TextBoxType>()->get_if<LTTextBoxHorizontal>();
    ASSERT_TRUE(item && grouped[i]);
    ASSERT_EQ(item->lines.size(), grouped[i]->lines.size());
    for (std::size_t l = 0; l < item->lines.size(); ++l) {
      // Addresses are compared because equal contents would not reveal a duplicate. The boxes and
      // lines are separate objects, but each pair of lines must refer to one and the same element
      // list, so that keeping the groups does not store the characters twice.
      EXPECT_EQ(&item->lines[l].elements.list(), &grouped[i]->lines[l].elements.list());
    }
  }
}

}  // namespace
}  // namespace kordune
