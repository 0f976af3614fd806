/*
 * Pins down the spatial index from its ordering keys and node statistics, through the static
 * build, up to insertion into a live tree. SpatialNode::build_range fills a flat node vector, and
 * DynamicSpatialTree adds parent links and a map from element to leaf that inserts must keep in
 * step with the nodes. Node positions are part of the contract here: a fresh root is node 0, and
 * the halves of a nine-element build are nodes 1 and 2. The caller keeps the element list and
 * appends to it before inserting the new index.
 */
#include "core/layout/analysis/spatial/dynamic_spatial_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "core/layout/analysis/spatial/float_order.h"
#include "core/layout/analysis/spatial/spatial_node.h"

namespace kordune::spatial {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An element's id equals its position in the list, so the expectations below can use ids and
// element indices interchangeably.
std::vector<BBoxId> elements_of(const std::vector<Rect>& boxes) {
  std::vector<BBoxId> out;
  for (std::size_t i = 0; i < boxes.size(); ++i) out.push_back({boxes[i], i});
  return out;
}

// Boxes 1 wide and tall in a row along x, the i-th at x = xs[i].
std::vector<Rect> row_at(const std::vector<double>& xs) {
  std::vector<Rect> boxes;
  for (double x : xs) boxes.push_back({x, 0, x + 1, 1});
  return boxes;
}

std::vector<std::uint32_t> all_indices(std::size_t n) {
  std::vector<std::uint32_t> v(n);
  std::iota(v.begin(), v.end(), 0U);
  return v;
}

// Copied into a plain vector so that comparisons check the order of the indices as well as their
// presence.
std::vector<std::uint32_t> listed(const SpatialNode& node) {
  return {node.element_indices.begin(), node.element_indices.end()};
}

TEST(SpatialTreeTest, TotalKeyOrdersEveryDouble) {
  const double ordered[] = {-std::numeric_limits<double>::infinity(), -1e300, -1.0, -0.0, 0.0,
                            1e-300, 1.0, std::numeric_limits<double>::infinity(), kNaN};
  // Strict order between neighbours proves the whole chain. It also requires -0.0 and 0.0 to get
  // different keys, although == calls them equal, and NaN to come after infinity.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(f64_total_key(ordered[i]), f64_total_key(ordered[i + 1])) << i;
  }
  // A NaN with the sign bit set, as some processors make it, keys as the positive NaN.
  EXPECT_EQ(f64_total_key(-kNaN), f64_total_key(kNaN));
  EXPECT_EQ(f64_total_key(std::copysign(kNaN, -1.0)), f64_total_key(kNaN));
}

TEST(SpatialTreeTest, StatsMergeKeepsTwoSmallestIds) {
  const NodeStats a = NodeStats::from_bbox_and_id({0, 0, 2, 3}, 7);
  // One element has no second id. The placeholder must lose against any real id, or the merge
  // below wouldn't report 7 as the second smallest.
  EXPECT_EQ(a.second_min_py_id, kNoId);
  EXPECT_EQ(a.max_area, 6.0);
  const NodeStats b = NodeStats::from_bbox_and_id({5, 1, 6, 10}, 3);
  // Each statistic is merged on its own, so the results needn't describe one box: min_w 1 and
  // max_area 1 x 9 = 9 come from b, while min_h 3 comes from a.
  const NodeStats ab = NodeStats::merge(a, b);
  EXPECT_EQ(ab.min_py_id, 3U);
  EXPECT_EQ(ab.second_min_py_id, 7U);
  EXPECT_EQ(ab.bbox, (Rect{0, 0, 6, 10}));
  EXPECT_EQ(ab.min_w, 1.0);
  EXPECT_EQ(ab.min_h, 3.0);
  EXPECT_EQ(ab.max_area, 9.0);
  // Id 5 falls between the two known ids, so it displaces 7 as the second smallest and leaves 3 in
  // front.
  const NodeStats abc = NodeStats::merge(ab, NodeStats::from_bbox_and_id({0, 0, 1, 1}, 5));
  EXPECT_EQ(abc.min_py_id, 3U);
  EXPECT_EQ(abc.second_min_py_id, 5U);
}

TEST(SpatialTreeTest, UpToEightElementsMakeOneLeafInIndexOrder) {
  for (std::size_t n = 1; n <= 8; ++n) {
    // The row runs right to left, so a build that sorted by x even when no split is needed would
    // list the indices reversed.
    const auto elements = elements_of(row_at({7, 6, 5, 4, 3, 2, 1, 0}));
    std::vector<SpatialNode> nodes;
    const auto root = SpatialNode::build_range(std::span(elements).first(n), all_indices(n), nodes);
    ASSERT_EQ(root, 0U);
    ASSERT_EQ(nodes.size(), 1U);
    EXPECT_TRUE(nodes[0].is_leaf());
    EXPECT_EQ(nodes[0].count, n);
    EXPECT_EQ(listed(nodes[0]), all_indices(n));
  }
}

TEST(SpatialTreeTest, NineElementsSplitFourAndFiveInPreOrder) {
  // Wider than tall: split by centre x; the row is given right to left.
  const auto elements = elements_of(row_at({8, 7, 6, 5, 4, 3, 2, 1, 0}));
  std::vector<SpatialNode> nodes;
  EXPECT_EQ(SpatialNode::build_range(elements, all_indices(9), nodes), 0U);
  ASSERT_EQ(nodes.size(), 3U);
  EXPECT_FALSE(nodes[0].is_leaf());
  // In pre-order the left child directly follows its parent, and the right child follows the whole
  // left subtree, here a single leaf.
  EXPECT_EQ(nodes[0].left_child, 1U);
  EXPECT_EQ(nodes[0].right_child, 2U);
  EXPECT_EQ(nodes[0].count, 9U);
  EXPECT_TRUE(nodes[0].element_indices.empty());
  // Index 8 sits at x = 0, so ascending centres begin 8, 7, 6, 5. The cut falls at 9 / 2 rounded
  // down, which leaves five for the right.
  EXPECT_EQ(listed(nodes[1]), (std::vector<std::uint32_t>{8, 7, 6, 5}));
  EXPECT_EQ(listed(nodes[2]), (std::vector<std::uint32_t>{4, 3, 2, 1, 0}));
  EXPECT_EQ(nodes[0].stats.min_py_id, 0U);
  EXPECT_EQ(nodes[0].stats.second_min_py_id, 1U);
}

TEST(SpatialTreeTest, SplitAxisFollowsTheLongerSideAndKeepsTiesInOrder) {
  // A column (taller than wide) splits by centre y.
  std::vector<Rect> column;
  // Box i spans y from 9 - i to 10 - i, so index 8 is the lowest and comes first when sorted by
  // centre y.
  for (int i = 0; i < 9; ++i) column.push_back({0, 9.0 - i, 1, 10.0 - i});
  const auto col = elements_of(column);
  std::vector<SpatialNode> nodes;
  SpatialNode::build_range(col, all_indices(9), nodes);
  EXPECT_EQ(listed(nodes[1]), (std::vector<std::uint32_t>{8, 7, 6, 5}));

  // A square extent (-2..10 both ways) splits by x; equal centres keep their order, a NaN
  // centre goes last.
  const std::vector<Rect> square = {{0, 0, 2, 2}, {kNaN, 0, 1, 1}, {0, 0, 2, 2}, {1, 1, 3, 3},
                                    {0, 0, 2, 2}, {-2, -2, 0, 0}, {0, 0, 2, 2}, {8, 8, 10, 10},
                                    {0, 0, 2, 2}};
  const auto sq = elements_of(square);
  // Emptied so that positions 1 and 2 refer to the children of the second tree.
  nodes.clear();
  SpatialNode::build_range(sq, all_indices(9), nodes);
  // The centres by index are 1, NaN, 1, 2, 1, -1, 1, 9, 1. The run of equal centres 0, 2, 4, 6, 8
  // straddles the cut after four elements, so an unstable sort could move its members between the
  // leaves.
  EXPECT_EQ(listed(nodes[1]), (std::vector<std::uint32_t>{5, 0, 2, 4}));
  EXPECT_EQ(listed(nodes[2]), (std::vector<std::uint32_t>{6, 8, 3, 7, 1}));
}

TEST(SpatialTreeTest, DeepListsBuildWithoutRecursion) {
  std::vector<Rect> boxes;
  for (int i = 0; i < 200'000; ++i) boxes.push_back({double(i), 0, i + 1.0, 1});
  const auto elements = elements_of(boxes);
  std::vector<SpatialNode> nodes;
  SpatialNode::build_range(elements, all_indices(boxes.size()), nodes);
  std::size_t leaves = 0, listed_total = 0;
  for (const SpatialNode& node : nodes) {
    if (!node.is_leaf()) continue;
    ++leaves;
    listed_total += node.element_indices.size();
    EXPECT_GE(node.element_indices.size(), 1U);
    EXPECT_LE(node.element_indices.size(), kMaxLeafElements);
  }
  EXPECT_EQ(listed_total, boxes.size());
  // When each inner node has two children there is one inner node fewer than there are leaves, so
  // this count rules out stray nodes and half-filled parents.
  EXPECT_EQ(nodes.size(), 2 * leaves - 1);
}

TEST(SpatialTreeTest, DynamicTreeSplitsALeafInPlace) {
  std::vector<BBoxId> elements = elements_of(row_at({0, 1, 2, 3, 4, 5, 6, 7}));
  DynamicSpatialTree tree = DynamicSpatialTree::build(elements);
  ASSERT_EQ(tree.nodes().size(), 1U);
  for (std::uint32_t e = 0; e < 8; ++e) EXPECT_EQ(tree.leaf_of(e), 0U);

  elements.push_back({{8, 0, 9, 1}, 8});
  // The ninth element exceeds the leaf limit of eight and forces a split. It is already in the
  // list, so index 8 is valid there when the leaf is divided.
  const std::uint32_t leaf = tree.insert(8, elements[8].bbox, 8, elements);
  EXPECT_EQ(tree.root(), 0U);
  ASSERT_EQ(tree.nodes().size(), 3U);
  EXPECT_FALSE(tree.nodes()[0].is_leaf());
  // The returned id is the leaf that holds the element after the split, not node 0, where the
  // descent ended.
  EXPECT_EQ(leaf, 2U);
  EXPECT_EQ(listed(tree.nodes()[1]), (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(listed(tree.nodes()[2]), (std::vector<std::uint32_t>{4, 5, 6, 7, 8}));
  // A split has to update the leaf map for the elements that were already there, not just for the
  // new one.
  for (std::uint32_t e = 0; e < 9; ++e) EXPECT_EQ(tree.leaf_of(e), e < 4 ? 1U : 2U);
  EXPECT_EQ(tree.parent(1), 0U);
  EXPECT_EQ(tree.parent(2), 0U);
  EXPECT_EQ(tree.nodes()[0].count, 9U);
  EXPECT_EQ(tree.nodes()[0].stats.bbox, (Rect{0, 0, 9, 1}));
  EXPECT_EQ(tree.nodes()[0].stats.second_min_py_id, 1U);
}

TEST(SpatialTreeTest, DynamicTreeDescendsByLeastGrowthTiesLeft) {
  // The left leaf spans x 0..40, the right leaf x 50..90: equal areas.
  std::vector<Rect> boxes;
  for (double x : {0, 10, 20, 30}) boxes.push_back({x, 0, x + 10, 1});
  for (double x : {50, 58, 66, 74, 82}) boxes.push_back({x, 0, x + 8, 1});
  std::vector<BBoxId> elements = elements_of(boxes);
  DynamicSpatialTree tree = DynamicSpatialTree::build(elements);
  // The leaves start with four and five elements and end with six each, so no insert below splits
  // them and ids 1 and 2 stay valid.
  ASSERT_EQ(tree.nodes().size(), 3U);
  // On the left the box would stretch from 0..40 to 0..75, a growth of 35.
  elements.push_back({{70, 0, 75, 1}, 9});  // inside the right leaf: growth 0 there
  EXPECT_EQ(tree.insert(9, elements[9].bbox, 9, elements), 2U);
  // Either leaf's box would become 90 by 6: 540 - 40 = 500 on both sides.
  elements.push_back({{0, 5, 90, 6}, 10});  // the same growth on both sides: left
  EXPECT_EQ(tree.insert(10, elements[10].bbox, 10, elements), 1U);
  const double inf = std::numeric_limits<double>::infinity();
  elements.push_back({{-inf, 0, 60, 1}, 11});  // infinite growth on both sides: left
  EXPECT_EQ(tree.insert(11, elements[11].bbox, 11, elements), 1U);
  EXPECT_EQ(tree.nodes()[0].stats.bbox, (Rect{-inf, 0, 90, 6}));
  EXPECT_EQ(tree.nodes()[0].count, 12U);
}

TEST(SpatialTreeTest, ContainsElemFollowsTheLeafPath) {
  std::vector<Rect> boxes;
  for (int i = 0; i < 9; ++i) boxes.push_back({double(i), 0, i + 1.0, 1});
  const auto elements = elements_of(boxes);
  const DynamicSpatialTree tree = DynamicSpatialTree::build(elements);
  for (std::uint32_t e = 0; e < 9; ++e) {
    EXPECT_TRUE(tree.contains_elem(tree.root(), e));
    EXPECT_EQ(tree.contains_elem(1, e), e < 4);
    EXPECT_EQ(tree.contains_elem(2, e), e >= 4);
  }
  // Index 9 was never added, so the answer must be false rather than a read past the leaf map.
  EXPECT_FALSE(tree.contains_elem(tree.root(), 9));
}

TEST(SpatialTreeTest, RepeatedInsertsKeepEveryInvariant) {
  std::vector<BBoxId> elements = elements_of(row_at({0, 3, 6}));
  DynamicSpatialTree tree = DynamicSpatialTree::build(elements);
  for (std::uint32_t e = 3; e < 400; ++e) {
    const double x = (e * 37) % 101;
    const double y = (e * 53) % 97;
    // The remainders also produce degenerate boxes: e = 5 has no width, e = 7 no height, and e =
    // 35 is a point.
    elements.push_back({{x, y, x + e % 5, y + e % 7}, e});
    const std::uint32_t leaf = tree.insert(e, elements[e].bbox, e, elements);
    ASSERT_TRUE(tree.nodes()[leaf].element_indices.contains(e));
  }
  // Counts how often an element is listed over all leaves; a split that lost or duplicated one
  // would leave a count other than 1.
  std::vector<int> seen(elements.size(), 0);
  for (std::uint32_t id = 0; id < tree.nodes().size(); ++id) {
    const SpatialNode& node = tree.nodes()[id];
    if (node.is_leaf()) {
      EXPECT_LE(node.element_indices.size(), kMaxLeafElements);
      EXPECT_EQ(node.count, node.element_indices.size());
      for (std::uint32_t e : node.element_indices) {
        ++seen[e];
        EXPECT_EQ(tree.leaf_of(e), id);
      }
      continue;
    }
    const SpatialNode& l = tree.nodes()[node.left_child];
    const SpatialNode& r = tree.nodes()[node.right_child];
    EXPECT_EQ(node.count, l.count + r.count);
    // Exact comparison is sound because a union only picks existing coordinates and never rounds.
    EXPECT_EQ(node.stats.bbox, bbox_union(l.stats.bbox, r.stats.bbox));
    EXPECT_EQ(tree.parent(node.left_child), id);
    EXPECT_EQ(tree.parent(node.right_child), id);
  }
  for (int count : seen) EXPECT_EQ(count, 1);
  EXPECT_EQ(tree.nodes()[tree.root()].stats.min_py_id, 0U);
  EXPECT_EQ(tree.nodes()[tree.root()].stats.second_min_py_id, 1U);
}

}  // namespace
}  // namespace kordune::spatial
