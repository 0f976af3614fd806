// The parts of the bounded group search: its bounds, the record of entries taken out of the
// queue, and the dynamic tree's history and per-node summaries.
#include "core/layout/analysis/spatial/group_bounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/layout/analysis/spatial/best_entry.h"
#include "core/layout/analysis/spatial/dynamic_spatial_tree.h"
#include "core/layout/analysis/spatial/float_order.h"
#include "core/layout/analysis/spatial/pop_record.h"

namespace kordune::spatial {
namespace {

// Boxes with coordinates of many significant bits, so that the distance's roundings matter.
Rect random_box(std::mt19937& rng, double span, double size) {
  std::uniform_real_distribution<double> at(-span, span), extent(0, size);
  const double x = at(rng), y = at(rng);
  return {x, y, x + extent(rng), y + extent(rng)};
}

NodeStats stats_of(const std::vector<Rect>& boxes) {
  NodeStats s = NodeStats::from_bbox_and_id(boxes[0], 0);
  for (std::size_t k = 1; k < boxes.size(); ++k) {
    s = NodeStats::merge(s, NodeStats::from_bbox_and_id(boxes[k], k));
  }
  return s;
}

TEST(GroupSearchTest, GroupBoundHoldsForEveryElementInBothOrders) {
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    // Large and small groups, near and far nodes, on small and huge scales.
    const double scale = round % 3 == 0 ? 1e-3 : (round % 3 == 1 ? 1.0 : 1e6);
    const Rect group = random_box(rng, 50 * scale, (round % 5 == 0 ? 80 : 4) * scale);
    std::vector<Rect> node(1 + round % 6);
    for (Rect& r : node) r = random_box(rng, 50 * scale, 6 * scale);
    const double group_area = bbox_area(group);
    const std::int64_t bound = group_pair_lower_bound(group, group_area, stats_of(node));
    for (const Rect& e : node) {
      // The pair is keyed with the group first; the young group's pair the other way round too.
      EXPECT_LE(bound, dist_key_from_geom(group, group_area, e, bbox_area(e))) << round;
      EXPECT_LE(bound, dist_key_from_geom(e, bbox_area(e), group, group_area)) << round;
    }
  }
}

TEST(GroupSearchTest, GroupBoundGrowsWithTheGap) {
  // A group 10 tall and an element 50 to its right: every union is at least 50 x 10 larger.
  const Rect group{0, 0, 10, 10};
  const NodeStats far = NodeStats::from_bbox_and_id({60, 2, 61, 3}, 1);
  EXPECT_GT(group_pair_lower_bound(group, 100, far), f64_total_key(499.0));
  // The plain bound, from the group's leaf that also holds a small word, subtracts the group's
  // whole area and says nothing here.
  const NodeStats leaf = stats_of({group, Rect{20, 20, 21, 21}});
  EXPECT_LT(calc_dist_lower_bound(leaf, far), f64_total_key(0.0));
}

TEST(GroupSearchTest, CeilingBoundsEveryEntryOfTheSubtree) {
  std::mt19937 rng(11);
  for (int round = 0; round < 1000; ++round) {
    const Rect group = random_box(rng, 40, 10);
    std::vector<Rect> holding{group}, under(2 + round % 7);
    for (int k = 0; k < round % 4; ++k) holding.push_back(random_box(rng, 40, 10));
    NodeExtent extent;
    for (Rect& r : under) {
      r = random_box(rng, 40, 10);
      extent.add(r);
    }
    const std::int64_t ceiling = group_search_bound_ceiling(group, bbox_area(group), extent);
    // Any node holding the group against any node under the extent (here: any subset).
    for (std::size_t first = 0; first < under.size(); ++first) {
      const std::vector<Rect> part(under.begin() + first, under.end());
      EXPECT_LE(calc_dist_lower_bound(stats_of(holding), stats_of(part)), ceiling) << round;
    }
  }
}

OrderKey key_of(std::int64_t dist, std::uint64_t tie = 0, bool skip = false) {
  return OrderKey{skip, dist, tie};
}

TEST(GroupSearchTest, PopRecordFindsTheFirstLaterKey) {
  std::mt19937 rng(3);
  PopRecord record;
  std::vector<OrderKey> keys;
  // Past the first two summary levels (64 and 4096 keys), rising on the whole like the queue.
  for (int k = 0; k < 9000; ++k) {
    GroupHeapEntry pair;
    pair.dist = k / 3 + static_cast<std::int64_t>(rng() % 400);
    pair.id1 = rng() % 50;
    pair.skip_isany = k > 8800 && rng() % 2 == 0;
    record.append(BestEntry(pair));
    keys.push_back(BestEntry(pair).order_key());
  }
  ASSERT_EQ(record.size(), keys.size());
  for (int q = 0; q < 3000; ++q) {
    const auto from = static_cast<std::uint32_t>(rng() % (keys.size() + 5));
    const OrderKey probe = key_of(static_cast<std::int64_t>(rng() % 3800), rng() % 1'000'000);
    std::uint32_t expected = PopRecord::kNone;
    for (std::size_t i = from; i < keys.size(); ++i) {
      if (probe < keys[i]) {
        expected = static_cast<std::uint32_t>(i);
        break;
      }
    }
    EXPECT_EQ(record.first_after(from, probe), expected) << q;
  }
  // A set-aside entry comes after every other.
  EXPECT_NE(record.first_after(0, key_of(INT64_MAX, UINT64_MAX)), PopRecord::kNone);
  EXPECT_EQ(record.first_after(0, key_of(INT64_MAX, UINT64_MAX, true)), PopRecord::kNone);
}

std::vector<BBoxId> elements_of(const std::vector<Rect>& boxes) {
  std::vector<BBoxId> out;
  for (std::size_t i = 0; i < boxes.size(); ++i) out.push_back({boxes[i], i});
  return out;
}

TEST(GroupSearchTest, TreeReadsAsItStoodAtEachStamp) {
  std::vector<Rect> boxes;
  for (int k = 0; k < 8; ++k) boxes.push_back({double(k), 0, k + 1.0, 1});
  std::vector<BBoxId> elements = elements_of(boxes);
  DynamicSpatialTree tree = DynamicSpatialTree::build(elements);
  tree.keep_history();
  ASSERT_TRUE(tree.leaf_at(0, 0));
  // A tall box at stamp 5 splits the root leaf; the root read at 4 is as it was.
  elements.push_back({{3, -10, 4, 20}, 8});
  tree.set_stamp(5);
  tree.insert(8, elements.back().bbox, 8, elements);
  EXPECT_TRUE(tree.leaf_at(0, 4));
  EXPECT_FALSE(tree.leaf_at(0, 5));
  EXPECT_EQ(tree.version_at(0, 4).count, 8U);
  EXPECT_EQ(tree.version_at(0, 4).bbox.y1, 1.0);
  EXPECT_EQ(tree.version_at(0, 5).count, 9U);
  EXPECT_EQ(tree.version_at(0, 99).bbox.y1, 20.0);
  EXPECT_EQ(tree.born_at(tree.leaf_of(8)), 5U);
  // Live elements by index, and counted overlaps with a query, two at most.
  EXPECT_EQ(tree.live_min(0), 0U);
  EXPECT_EQ(tree.live_max(0), 8U);
  tree.mark_spent(0);
  tree.mark_spent(8);
  EXPECT_EQ(tree.live_min(0), 1U);
  EXPECT_EQ(tree.live_max(0), 7U);
  EXPECT_EQ(tree.count_live_overlaps({0.5, 0.2, 6.5, 0.8}, 3, 3, 9, elements), 5U);
  EXPECT_EQ(tree.count_live_overlaps({0.5, 0.2, 6.5, 0.8}, 3, 3, 2, elements), 2U);
  // The extent keeps merged elements: the smallest right edge is still box 0's.
  EXPECT_EQ(tree.extent(0).min_x1, 1.0);
  EXPECT_EQ(tree.extent(0).max_h, 30.0);
}

}  // namespace
}  // namespace kordune::spatial
