#include "core/layout/analysis/text_hierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/layout/analysis/reading_order.h"

namespace kordune {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();

TextBoxGeometry box(double x0, double y0, double x1, double y1, bool vertical = false) {
  return TextBoxGeometry{Rect{x0, y0, x1, y1}, vertical};
}

using Children = std::vector<std::uint32_t>;

Children children_of(const TextHierarchy& h, std::uint32_t node) {
  const auto ids = h.nodes[node].child_ids();
  return {ids.begin(), ids.end()};
}

TEST(TextHierarchyTest, NoBoxesGiveNoGroups) {
  const TextHierarchy h = group_textboxes_exact({});
  EXPECT_TRUE(h.ok());
  EXPECT_TRUE(h.nodes.empty());
  EXPECT_TRUE(h.roots.empty());
}

TEST(TextHierarchyTest, OneBoxIsWrappedInAHorizontalGroup) {
  const TextBoxGeometry boxes[] = {box(1, 2, 3, 4, /*vertical=*/true)};
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(h.roots, (Children{1}));
  const HierarchyNode& group = h.nodes[1];
  EXPECT_EQ(children_of(h, 1), (Children{0}));
  EXPECT_EQ(group.bbox, (Rect{1, 2, 3, 4}));
  EXPECT_FALSE(group.vertical);
  EXPECT_TRUE(h.nodes[0].vertical);
}

TEST(TextHierarchyTest, TwoFarBoxesMakeOneGroupInInputOrder) {
  for (bool vertical : {false, true}) {
    const TextBoxGeometry boxes[] = {box(0, 0, 1, 1), box(1000, 1000, 1001, 1001, vertical)};
    const TextHierarchy h = group_textboxes_exact(boxes);
    ASSERT_TRUE(h.ok());
    ASSERT_EQ(h.roots, (Children{2}));
    EXPECT_EQ(children_of(h, 2), (Children{0, 1}));
    EXPECT_EQ(h.nodes[2].vertical, vertical);
    EXPECT_EQ(h.nodes[2].bbox, (Rect{0, 0, 1001, 1001}));
  }
}

TEST(TextHierarchyTest, VerticalityRisesThroughTheTree) {
  // 0 and 1 touch and merge first; the vertical box 2 joins next; the far box 3 last.
  const TextBoxGeometry boxes[] = {box(0, 0, 1, 1), box(1, 0, 2, 1), box(0, 1, 2, 3, true),
                                   box(50, 50, 51, 51)};
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(h.nodes.size(), 7U);
  EXPECT_EQ(children_of(h, 4), (Children{0, 1}));
  EXPECT_FALSE(h.nodes[4].vertical);
  EXPECT_EQ(children_of(h, 5), (Children{4, 2}));
  EXPECT_TRUE(h.nodes[5].vertical);
  EXPECT_EQ(children_of(h, 6), (Children{5, 3}));
  EXPECT_TRUE(h.nodes[6].vertical);
  EXPECT_EQ(h.roots, (Children{6}));
}

TEST(TextHierarchyTest, FirstGroupOfFiveBoxesIsElementFive) {
  const TextBoxGeometry boxes[] = {box(0, 0, 1, 1), box(10, 0, 11, 1), box(20, 0, 21, 1),
                                   box(30, 0, 31, 1), box(30, 1, 31, 2)};
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(h.nodes.size(), 9U);
  EXPECT_EQ(children_of(h, 5), (Children{3, 4}));
  EXPECT_EQ(h.roots, (Children{8}));
}

TEST(TextHierarchyTest, BlockedPairIsSetAside) {
  // A-B (distance 20) is blocked by C; A-C and B-C tie at 425 and A-C has the smaller ids.
  const TextBoxGeometry boxes[] = {box(0, 0, 10, 10), box(12, 0, 22, 10),
                                   box(10.5, -20, 11.5, 30)};
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(h.nodes.size(), 5U);
  EXPECT_EQ(children_of(h, 3), (Children{0, 2}));
  EXPECT_EQ(children_of(h, 4), (Children{3, 1}));
  EXPECT_EQ(h.roots, (Children{4}));
}

TEST(TextHierarchyTest, TouchingThirdBoxDoesNotBlock) {
  // The union of 0 and 1 is (0, 0, 10, 1); box 2 touches it along the top edge, at a corner or
  // along the right edge, and is further from both than they are from each other.
  for (const TextBoxGeometry third :
       {box(0, 1, 10, 5), box(10, 1, 30, 30), box(10, -5, 30, 6)}) {
    const TextBoxGeometry boxes[] = {box(0, 0, 1, 1), box(9, 0, 10, 1), third};
    const TextHierarchy h = group_textboxes_exact(boxes);
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(children_of(h, 3), (Children{0, 1}));
  }
}

TEST(TextHierarchyTest, WhenEveryPairIsBlockedTheClosestSetAsidePairMergesFirst) {
  // Each pair's union box overlaps the third box. Distances: 0-1 25, 0-2 -36, 1-2 3. All are
  // set aside; 0-2 then merges without a new test although box 1 still overlaps it.
  const TextBoxGeometry boxes[] = {box(0, 0, 10, 10), box(5, 5, 15, 15), box(2, 2, 13, 8)};
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(children_of(h, 3), (Children{0, 2}));
  EXPECT_EQ(children_of(h, 4), (Children{3, 1}));
}

TEST(TextHierarchyTest, EqualDistancesGoBySmallerIds) {
  // 0-2 and 1-2 both have distance 0.5; 0-2 has the smaller first id.
  const TextBoxGeometry boxes[] = {box(0, 0, 1, 1), box(3, 0, 4, 1), box(1.5, 0, 2.5, 1)};
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(children_of(h, 3), (Children{0, 2}));
  EXPECT_EQ(children_of(h, 4), (Children{3, 1}));
}

TEST(TextHierarchyTest, NineBoxesCanPairTheHigherIndexFirst) {
  // A row given right to left. The static tree's leaves list boxes by centre, left to right,
  // so a pair inside a leaf has the higher index first. Neighbours are all at distance 1;
  // the pair with the smallest first id is (1, 0), inside the right leaf [4, 3, 2, 1, 0].
  std::vector<TextBoxGeometry> boxes;
  for (int k = 0; k < 9; ++k) boxes.push_back(box((8 - k) * 10.0, 0, (8 - k) * 10.0 + 9, 1));
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(children_of(h, 9), (Children{1, 0}));
}

TEST(TextHierarchyTest, QueueLimitFallsBack) {
  // Stacked boxes that all block each other make a pair for every two boxes.
  std::vector<TextBoxGeometry> boxes;
  for (int i = 0; i < 40; ++i) boxes.push_back(box(0, i, 100, i + 1.5));
  const TextHierarchy full = group_textboxes_exact(boxes);
  ASSERT_TRUE(full.ok());
  EXPECT_GE(full.queue_peak, 40U * 39 / 2);  // every pair was queued before the first merge
  TextHierarchy limited = group_textboxes_exact(boxes, HierarchyLimits{100});
  EXPECT_EQ(limited.status, HierarchyStatus::kQueueLimit);
  EXPECT_TRUE(limited.nodes.empty());
  EXPECT_TRUE(limited.roots.empty());
  EXPECT_EQ(limited.index, std::vector<std::int32_t>(40, -1));
  analyze_text_hierarchy(limited, 0.5);
  EXPECT_EQ(limited.index, std::vector<std::int32_t>(40, -1));
}

TEST(TextHierarchyTest, SearchStepLimitFallsBack) {
  std::vector<TextBoxGeometry> boxes;
  for (int i = 0; i < 50; ++i) boxes.push_back(box(i * 3.0, 0, i * 3.0 + 2, 1));
  HierarchyLimits limits;
  limits.max_queue_pops = 20;
  const TextHierarchy limited = group_textboxes_exact(boxes, limits);
  EXPECT_EQ(limited.status, HierarchyStatus::kQueueLimit);
  EXPECT_TRUE(limited.roots.empty());
  EXPECT_EQ(limited.index, std::vector<std::int32_t>(50, -1));
  EXPECT_TRUE(group_textboxes_exact(boxes).ok());
}

TEST(TextHierarchyTest, GroupBoxStartsFromTheEmptyBox) {
  // A NaN coordinate is ignored by the group's box; a box with NaN alone gives the empty side.
  const TextBoxGeometry boxes[] = {box(kNaN, 0, 1, 1), box(kNaN, 0, 2, 1)};
  const TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(h.roots.size(), 1U);
  EXPECT_EQ(h.nodes[h.roots[0]].bbox, (Rect{kMax, 0, 2, 1}));
}

std::vector<TextBoxGeometry> random_boxes_with_nan(std::mt19937& rng, int count) {
  std::uniform_int_distribution<int> coord(0, 40), kind(0, 9);
  std::vector<TextBoxGeometry> boxes;
  for (int i = 0; i < count; ++i) {
    double c[4] = {double(coord(rng)), double(coord(rng)), 0, 0};
    c[2] = c[0] + coord(rng) % 7;
    c[3] = c[1] + coord(rng) % 5;
    const int k = kind(rng);
    if (k < 4) c[k] = kNaN;
    if (k == 4) c[0] = c[1] = c[2] = c[3] = kNaN;
    if (k == 5) c[k % 4] = -kNaN;
    boxes.push_back(box(c[0], c[1], c[2], c[3], i % 5 == 0));
  }
  return boxes;
}

TEST(TextHierarchyTest, NanBoxesTerminateDeterministically) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    const auto boxes = random_boxes_with_nan(rng, 1 + round * 3);
    TextHierarchy first = group_textboxes_exact(boxes);
    TextHierarchy second = group_textboxes_exact(boxes);
    ASSERT_TRUE(first.ok());
    ASSERT_EQ(first.roots.size(), 1U);
    ASSERT_EQ(first.nodes.size(), second.nodes.size());
    for (std::size_t k = 0; k < first.nodes.size(); ++k) {
      EXPECT_EQ(first.nodes[k].child_ids().size(), second.nodes[k].child_ids().size());
      EXPECT_EQ(children_of(first, k), children_of(second, k));
    }
    // Every box is numbered exactly once.
    analyze_text_hierarchy(first, 0.5);
    std::vector<int> seen(boxes.size(), 0);
    for (std::int32_t index : first.index) {
      ASSERT_GE(index, 0);
      ASSERT_LT(index, static_cast<std::int32_t>(boxes.size()));
      ++seen[index];
    }
    for (int count : seen) EXPECT_EQ(count, 1);
  }
}

TEST(TextHierarchyTest, NegativeNanKeysLikePositiveNan) {
  // The sign of a NaN must not change the tree.
  std::mt19937 rng(5);
  auto boxes = random_boxes_with_nan(rng, 30);
  auto flipped = boxes;
  for (TextBoxGeometry& b : flipped) {
    for (double* c : {&b.bbox.x0, &b.bbox.y0, &b.bbox.x1, &b.bbox.y1}) {
      if (std::isnan(*c)) *c = std::copysign(kNaN, std::signbit(*c) ? 1.0 : -1.0);
    }
  }
  const TextHierarchy a = group_textboxes_exact(boxes);
  const TextHierarchy b = group_textboxes_exact(flipped);
  ASSERT_EQ(a.nodes.size(), b.nodes.size());
  for (std::size_t k = 0; k < a.nodes.size(); ++k) {
    EXPECT_EQ(children_of(a, k), children_of(b, k)) << k;
  }
}

TEST(TextHierarchyTest, LongChainOfMerges) {
  // Unit boxes in a row with growing gaps: each new box joins the group of all boxes to its
  // left, so the tree is one chain as deep as the input.
  constexpr int kCount = 3'000;
  std::vector<TextBoxGeometry> boxes;
  double x = 0;
  for (int k = 0; k < kCount; ++k) {
    boxes.push_back(box(x, 0, x + 1, 1));
    x += 2 + k;
  }
  TextHierarchy h = group_textboxes_exact(boxes);
  ASSERT_TRUE(h.ok());
  ASSERT_EQ(h.roots.size(), 1U);
  for (std::uint32_t k = 2; k < kCount; ++k) {
    ASSERT_EQ(children_of(h, kCount + k - 1), (Children{kCount + k - 2, k})) << k;
  }
  analyze_text_hierarchy(h, 0.5);
  for (std::int32_t k = 0; k < kCount; ++k) ASSERT_EQ(h.index[k], k);
  const auto order = boxes_in_reading_order(h);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount));
  for (std::uint32_t k = 0; k < kCount; ++k) ASSERT_EQ(order[k], k);
}

}  // namespace
}  // namespace kordune
