#include "core/layout/analysis/reading_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace kordune {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TextBoxGeometry box(double x0, double y0, double x1, double y1, bool vertical = false) {
  return TextBoxGeometry{Rect{x0, y0, x1, y1}, vertical};
}

// A hand-made hierarchy: input boxes, then one group per child list (node ids), the last
// group being the only root.
TextHierarchy make_tree(const std::vector<TextBoxGeometry>& boxes,
                        const std::vector<std::vector<std::uint32_t>>& groups,
                        const std::vector<bool>& vertical = {}) {
  TextHierarchy h;
  for (const TextBoxGeometry& b : boxes) {
    HierarchyNode leaf;
    leaf.bbox = b.bbox;
    leaf.vertical = b.vertical;
    h.nodes.push_back(leaf);
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    EXPECT_LE(groups[g].size(), 2U);
    HierarchyNode group;
    group.bbox = h.nodes[groups[g][0]].bbox;
    for (std::size_t k = 0; k < groups[g].size(); ++k) {
      const Rect& c = h.nodes[groups[g][k]].bbox;
      group.bbox = Rect{std::min(group.bbox.x0, c.x0), std::min(group.bbox.y0, c.y0),
                        std::max(group.bbox.x1, c.x1), std::max(group.bbox.y1, c.y1)};
      group.children[k] = groups[g][k];
    }
    group.child_count = static_cast<std::uint8_t>(groups[g].size());
    group.vertical = g < vertical.size() && vertical[g];
    h.nodes.push_back(group);
  }
  h.roots.push_back(static_cast<std::uint32_t>(h.nodes.size() - 1));
  h.index.assign(boxes.size(), -1);
  return h;
}

std::vector<std::uint32_t> ordered_children(TextHierarchy& h, std::uint32_t group,
                                            std::optional<double> bf) {
  analyze_text_group(h, group, bf);
  const auto ids = h.nodes[group].child_ids();
  return {ids.begin(), ids.end()};
}

using Ids = std::vector<std::uint32_t>;

TEST(ReadingOrderTest, TwoColumnPageReadsLeftColumnFirst) {
  // Two columns of three paragraphs, the right column set 30 units lower, given interleaved.
  // Paragraphs of one column are closer to each other than to the other column, and a
  // paragraph paired across the columns would overlap a third one.
  std::vector<TextBoxGeometry> boxes;
  for (int k = 0; k < 3; ++k) {
    const double top = 700 - k * 72.0;
    boxes.push_back(box(72, top - 60, 290, top));         // left column: 0, 2, 4
    boxes.push_back(box(320, top - 90, 540, top - 30));   // right column: 1, 3, 5
  }
  TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(h.roots, (Ids{10}));
  // The columns are built first: [[0, 2], 4] and [[1, 3], 5].
  EXPECT_EQ(h.nodes[7].child_ids()[0], 6U);
  EXPECT_EQ(h.nodes[9].child_ids()[0], 8U);
  analyze_text_hierarchy(h, 0.5);
  EXPECT_EQ(h.index, (std::vector<std::int32_t>{0, 3, 1, 4, 2, 5}));
  EXPECT_EQ(boxes_in_reading_order(h), (Ids{0, 2, 4, 1, 3, 5}));
}
TEST(ReadingOrderTest, FlowExtremesOnHorizontalGroups) {
  // Box 0 is left and low, box 1 right and high.
  const std::vector<TextBoxGeometry> boxes = {box(0, 0, 10, 10), box(50, 100, 60, 110)};
  TextHierarchy h = make_tree(boxes, {{0, 1}});
  // bf -1: by x0 alone; bf +1: by y0 + y1 alone, highest first.
  EXPECT_EQ(ordered_children(h, 2, -1.0), (Ids{0, 1}));
  EXPECT_EQ(ordered_children(h, 2, 1.0), (Ids{1, 0}));
  // bf 0: x0 - (y0 + y1): 0 - 10 = -10 against 50 - 210 = -160.
  EXPECT_EQ(ordered_children(h, 2, 0.0), (Ids{1, 0}));
}

TEST(ReadingOrderTest, FlowExtremesOnVerticalGroups) {
  // Box 0 is right and low, box 1 left and high.
  const std::vector<TextBoxGeometry> boxes = {box(100, 0, 110, 10), box(0, 50, 10, 60)};
  TextHierarchy h = make_tree(boxes, {{1, 0}}, {true});
  // bf +1: by x0 + x1 alone, rightmost first; bf -1: by y1 alone, highest first.
  EXPECT_EQ(ordered_children(h, 2, 1.0), (Ids{0, 1}));
  EXPECT_EQ(ordered_children(h, 2, -1.0), (Ids{1, 0}));
}

TEST(ReadingOrderTest, KeysAreExactAtTheExtremes) {
  // bf -1 ignores height completely, so equal x0 ties and keeps the order; bf +1 ignores x0,
  // so two boxes at one height tie however far apart.
  const std::vector<TextBoxGeometry> boxes = {box(5, 0, 6, 1), box(5, 1000, 6, 1001),
                                              box(900, 0, 901, 1), box(-900, 0, -899, 1)};
  TextHierarchy h = make_tree(boxes, {{1, 0}, {2, 3}});
  EXPECT_EQ(ordered_children(h, 4, -1.0), (Ids{1, 0}));
  EXPECT_EQ(ordered_children(h, 5, 1.0), (Ids{2, 3}));
  EXPECT_EQ(ordered_children(h, 5, -1.0), (Ids{3, 2}));
}
TEST(ReadingOrderTest, EqualBoxesKeepTheirOrderAndAbsentFlowIsHalf) {
  const std::vector<TextBoxGeometry> boxes = {box(0, 0, 1, 1), box(0, 0, 1, 1)};
  TextHierarchy h = make_tree(boxes, {{1, 0}});
  EXPECT_EQ(ordered_children(h, 2, 0.5), (Ids{1, 0}));
  // Box 0 (x0 0, y 0..2) against box 1 (x0 3, y 0..4): with 0.5, 0 - 3 = -3 against
  // 1.5 - 6 = -4.5, so box 1 first; with 0 it would be -2 against -1.
  const std::vector<TextBoxGeometry> pair = {box(0, 0, 1, 2), box(3, 0, 4, 4)};
  TextHierarchy absent = make_tree(pair, {{0, 1}});
  EXPECT_EQ(ordered_children(absent, 2, std::nullopt), (Ids{1, 0}));
  TextHierarchy zero = make_tree(pair, {{0, 1}});
  EXPECT_EQ(ordered_children(zero, 2, 0.0), (Ids{0, 1}));
}

TEST(ReadingOrderTest, NanKeysGoLast) {
  const std::vector<TextBoxGeometry> boxes = {box(kNaN, 0, 1, 1), box(5, 0, 6, 1),
                                              box(kNaN, 0, 2, 1)};
  TextHierarchy h = make_tree(boxes, {{0, 1}, {1, 0}, {2, 0}});
  EXPECT_EQ(ordered_children(h, 3, 0.5), (Ids{1, 0}));
  EXPECT_EQ(ordered_children(h, 4, 0.5), (Ids{1, 0}));
  EXPECT_EQ(ordered_children(h, 5, 0.5), (Ids{2, 0}));  // two NaN keys keep their order
}
TEST(ReadingOrderTest, NumberingIsPreOrderAcrossRoots) {
  // Root A holds a subgroup of two boxes then a box; root B holds two boxes.
  const std::vector<TextBoxGeometry> boxes = {box(0, 0, 1, 1), box(2, 0, 3, 1), box(4, 0, 5, 1),
                                              box(10, 0, 11, 1), box(12, 0, 13, 1)};
  TextHierarchy h = make_tree(boxes, {{1, 0}, {5, 2}, {4, 3}});
  h.roots = {6, 7};
  std::int32_t next_index = 0;
  for (std::uint32_t root : h.roots) assign_reading_indices(h, root, next_index);
  EXPECT_EQ(h.index, (std::vector<std::int32_t>{1, 0, 2, 4, 3}));
  EXPECT_EQ(next_index, 5);
  EXPECT_EQ(boxes_in_reading_order(h), (Ids{1, 0, 2, 4, 3}));
}

TEST(ReadingOrderTest, IndicesAreAPermutation) {
  std::vector<TextBoxGeometry> boxes;
  for (int i = 0; i < 500; ++i) {
    const double x = (i * 7919) % 600, y = (i * 104729) % 800;
    boxes.push_back(box(x, y, x + 40, y + 8, i % 11 == 0));
  }
  const TextHierarchy built = group_textboxes_exact(boxes);
  ASSERT_TRUE(built.ok());
  for (double bf : {-1.0, -0.3, 0.0, 0.5, 1.0}) {
    TextHierarchy h = built;
    analyze_text_hierarchy(h, bf);
    std::vector<int> seen(boxes.size(), 0);
    for (std::int32_t index : h.index) {
      ASSERT_GE(index, 0);
      ASSERT_LT(index, 500);
      ++seen[index];
    }
    for (int count : seen) EXPECT_EQ(count, 1);
    const auto order = boxes_in_reading_order(h);
    for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(h.index[order[k]], std::int32_t(k));
  }
}

TEST(ReadingOrderTest, DeepChainsNeedNoRecursion) {
  // A chain a million groups deep: each group holds the previous group and one more box.
  constexpr std::uint32_t kBoxes = 1'000'000;
  TextHierarchy h;
  h.nodes.resize(2 * kBoxes - 1);
  for (std::uint32_t k = 0; k < kBoxes; ++k) {
    h.nodes[k].bbox = Rect{double(k), 0, k + 1.0, 1};
  }
  for (std::uint32_t k = 1; k < kBoxes; ++k) {
    HierarchyNode& group = h.nodes[kBoxes + k - 1];
    const std::uint32_t previous = k == 1 ? 0 : kBoxes + k - 2;
    group.bbox = Rect{0, 0, k + 1.0, 1};
    group.child_count = 2;
    group.children = {k, previous};  // the later box first: reading order swaps them back
  }
  h.roots = {2 * kBoxes - 2};
  h.index.assign(kBoxes, -1);
  analyze_text_hierarchy(h, 0.5);
  for (std::uint32_t k = 0; k < kBoxes; ++k) ASSERT_EQ(h.index[k], std::int32_t(k));
  const auto order = boxes_in_reading_order(h);
  ASSERT_EQ(order.size(), kBoxes);
  EXPECT_EQ(order.front(), 0U);
  EXPECT_EQ(order.back(), kBoxes - 1);
}

}  // namespace
}  // namespace kordune
