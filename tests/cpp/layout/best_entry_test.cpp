/*
 * Checks the parts of a best-first search for the closest pair of boxes, from the distance key up
 * to the step that expands two tree nodes. A distance is the area of the union minus both boxes'
 * areas, held as an integer key that the queue sorts by. A queue entry is either a concrete pair
 * or a frontier, which stands for two tree nodes and carries a lower bound on the pairs below
 * them. Expanding a frontier pushes smaller frontiers, or pairs once both nodes are leaves. Pairs
 * can come out in the right order only if no bound exceeds a distance below it and a frontier wins
 * ties, so both are tested here.
 */
#include "core/layout/analysis/spatial/best_entry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "core/layout/analysis/spatial/best_queue.h"
#include "core/layout/analysis/spatial/float_order.h"
#include "core/layout/analysis/spatial/frontier_expansion.h"

namespace kordune::spatial {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The two ids double as element indices, so a test can read either one back from the entry. With
// `skip` set, the entry sorts behind those without it, whatever its distance.
GroupHeapEntry pair_entry(double dist, std::uint32_t id1, std::uint32_t id2, bool skip = false) {
  return GroupHeapEntry{f64_total_key(dist), id1, id2, id1, id2, skip};
}

// Leaves node_a and node_b unset. That is enough for ordering tests, but a test that expands the
// entry has to set both first.
FrontierEntry frontier_entry(double lb, std::uint32_t id1, std::uint32_t id2) {
  FrontierEntry entry;
  entry.lb_dist = f64_total_key(lb);
  entry.lb_id1 = id1;
  entry.lb_id2 = id2;
  return entry;
}

double area(const Rect& r) { return bbox_area(r); }

// Passes each box's own area, unlike the fused-step test, which supplies areas by hand.
std::int64_t dist_of(const Rect& a, const Rect& b) {
  return dist_key_from_geom(a, area(a), b, area(b));
}

// The key is union minus both areas, so overlap can make it negative: two equal 2 x 3 boxes give 6
// - 6 - 6 = -6. Touching unit boxes give 2 - 1 - 1 = 0, the crossing strips 100 - 10 - 10 = 80,
// and the boxes with a gap of 2 give 220 - 100 - 100 = 20.
TEST(BestEntryTest, Distances) {
  EXPECT_EQ(dist_of({0, 0, 2, 3}, {0, 0, 2, 3}), f64_total_key(-6.0));
  EXPECT_EQ(dist_of({0, 0, 1, 1}, {1, 0, 2, 1}), f64_total_key(0.0));
  EXPECT_EQ(dist_of({0, 0, 10, 1}, {9, 0, 10, 10}), f64_total_key(80.0));
  EXPECT_EQ(dist_of({0, 0, 10, 10}, {12, 0, 22, 10}), f64_total_key(20.0));
  // A NaN coordinate is ignored by the union but poisons its own area.
  EXPECT_EQ(dist_of({kNaN, 0, 1, 1}, {0, 0, 1, 1}), f64_total_key(kNaN));
}

TEST(BestEntryTest, FusedStepTakesTheFirstArea) {
  // The union is W x W with W = 1 + 2^-30, whose product 1 + 2^-29 + 2^-60 is not a double.
  // Fusing the area 1 keeps the 2^-60; fusing the area 2^-29 first rounds it away.
  const double w = 1.0 + std::ldexp(1.0, -30);
  const double small = std::ldexp(1.0, -29);
  const Rect a{0, 0, w, 1};
  const Rect b{0, 0, 1, w};
  // The areas are chosen for their rounding and are not those of a and b, which are both W.
  // Swapping the operands changes the result from 2^-60 to 0, so callers must keep a fixed operand
  // order to get repeatable keys.
  EXPECT_EQ(dist_key_from_geom(a, 1.0, b, small), f64_total_key(std::ldexp(1.0, -60)));
  EXPECT_EQ(dist_key_from_geom(b, small, a, 1.0), f64_total_key(0.0));
}

TEST(BestEntryTest, LowerBoundBoundsEveryPair) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(0, 30), size(0, 8);
  auto random_box = [&] {
    const double x = coord(rng), y = coord(rng);
    return Rect{x, y, x + size(rng), y + size(rng)};
  };
  // Group sizes cycle through 1 to 4 and 1 to 3, so all twelve combinations occur. Sides may be 0,
  // which brings in boxes without area.
  for (int round = 0; round < 300; ++round) {
    std::vector<Rect> group_a(1 + round % 4), group_b(1 + round % 3);
    for (Rect& r : group_a) r = random_box();
    for (Rect& r : group_b) r = random_box();
    auto stats_of = [](const std::vector<Rect>& boxes) {
      NodeStats s = NodeStats::from_bbox_and_id(boxes[0], 0);
      for (std::size_t k = 1; k < boxes.size(); ++k) {
        s = NodeStats::merge(s, NodeStats::from_bbox_and_id(boxes[k], k));
      }
      return s;
    };
    // The bound sees only the merged statistics, never the single boxes, yet must not exceed the
    // distance of any cross pair. If it did, the search could emit a farther pair before this one.
    const std::int64_t bound = calc_dist_lower_bound(stats_of(group_a), stats_of(group_b));
    for (const Rect& a : group_a) {
      for (const Rect& b : group_b) EXPECT_LE(bound, dist_of(a, b));
    }
  }
}

TEST(BestEntryTest, QueueOrder) {
  // Each entry comes out before the next one.
  const BestEntry ordered[] = {
      BestEntry(frontier_entry(-1e300, 0, 1)),
      BestEntry(pair_entry(-5, 9, 10)),
      BestEntry(frontier_entry(1, 2, 3)),
      BestEntry(pair_entry(1, 2, 3)),  // a frontier with equal key parts goes first
      BestEntry(pair_entry(1, 2, 4)),
      BestEntry(pair_entry(1, 3, 0)),
      BestEntry(pair_entry(1e9, 0, 1)),
      BestEntry(pair_entry(kNaN, 0, 1)),
      BestEntry(pair_entry(-100, 0, 1, true)),  // set aside: after every other entry
      BestEntry(pair_entry(-50, 0, 1, true)),
  };
  // Checking both directions shows that neighbours are strictly ordered, which also rules out
  // ties.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_TRUE(comes_before(ordered[i], ordered[i + 1])) << i;
    EXPECT_FALSE(comes_before(ordered[i + 1], ordered[i])) << i;
  }
  // The heap gives them back in that order from any push order.
  std::vector<std::size_t> order(std::size(ordered));
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 rng(3);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(order.begin(), order.end(), rng);
    BestQueue queue(100);
    for (std::size_t k : order) queue.push(ordered[k]);
    for (const BestEntry& expected : ordered) {
      const BestEntry got = queue.pop();
      // Two entries count as the same when neither comes before the other. Since the neighbours
      // above are strictly ordered, this identifies the entry.
      EXPECT_FALSE(comes_before(got, expected) || comes_before(expected, got));
    }
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.peak_size(), std::size(ordered));
  }
}

TEST(BestEntryTest, QueueRefusesPushesPastItsCapacity) {
  BestQueue queue(2);
  queue.push(BestEntry(pair_entry(1, 0, 1)));
  queue.push(BestEntry(pair_entry(2, 0, 1)));
  EXPECT_FALSE(queue.overflowed());
  // This entry has the smallest distance, so it would be popped first had it been stored. Popping
  // 1 below shows that a full queue drops the new entry and keeps the old ones.
  queue.push(BestEntry(pair_entry(0, 0, 1)));
  EXPECT_TRUE(queue.overflowed());
  EXPECT_EQ(queue.size(), 2U);
  EXPECT_EQ(queue.pop().pair().dist, f64_total_key(1.0));
}

TEST(BestEntryTest, NewInitialIds) {
  const NodeStats single = NodeStats::from_bbox_and_id({0, 0, 1, 1}, 4);
  // A node paired with itself needs two elements to form a pair, so a single element yields no
  // entry.
  EXPECT_FALSE(FrontierEntry::new_initial(0, single, single, 3, 3).has_value());
  const NodeStats two = NodeStats::merge(single, NodeStats::from_bbox_and_id({0, 0, 1, 1}, 2));
  // Within one node the bound's ids are its two smallest, here 2 and 4, although 4 was merged
  // first.
  const auto self = FrontierEntry::new_initial(0, two, two, 1, 1);
  ASSERT_TRUE(self.has_value());
  EXPECT_EQ(self->lb_id1, 2U);
  EXPECT_EQ(self->lb_id2, 4U);
  const NodeStats other = NodeStats::from_bbox_and_id({0, 0, 1, 1}, 1);
  // Across two nodes, each one's smallest id is taken and the lower goes first: 1 from the second
  // node, then 2 from the first.
  const auto cross = FrontierEntry::new_initial(0, two, other, 1, 2);
  ASSERT_TRUE(cross.has_value());
  EXPECT_EQ(cross->lb_id1, 1U);
  EXPECT_EQ(cross->lb_id2, 2U);
}

// A small expansion context over hand-made static leaves.
struct Context {
  std::vector<Rect> bboxes;
  std::vector<double> areas;
  std::vector<std::uint64_t> ids;
  std::vector<std::uint8_t> done;
  std::vector<SpatialNode> nodes;
  DynamicSpatialTree dynamic;
  BestQueue queue{1000};

  explicit Context(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      bboxes.push_back({double(i), 0, i + 1.0, 1});
      areas.push_back(1);
      ids.push_back(i);
      done.push_back(0);
    }
  }
  // Elements are indices into bboxes, and their order is kept as the leaf's order. The returned
  // reference lasts only until nodes grows again.
  SpatialNode& leaf(std::vector<std::uint32_t> elements) {
    SpatialNode node;
    node.element_indices.assign(elements);
    node.count = static_cast<std::uint32_t>(elements.size());
    std::vector<BBoxId> list;
    for (std::size_t i = 0; i < bboxes.size(); ++i) list.push_back({bboxes[i], ids[i]});
    node.stats = stats_of_elements(list, elements);
    nodes.push_back(node);
    return nodes.back();
  }
  // Unmerged input boxes under each node, as the hierarchy keeps them.
  std::vector<std::uint32_t> live_counts() const {
    std::vector<std::uint32_t> live;
    for (const SpatialNode& node : nodes) {
      std::uint32_t count = 0;
      for (std::uint32_t e : node.element_indices) count += done[e] ? 0 : 1;
      // Only leaves discount merged elements; an inner node reports its full count.
      live.push_back(node.is_leaf() ? count : node.count);
    }
    return live;
  }
  // Suits only frontiers between leaves, because every popped entry is read as a pair. Draining
  // the queue lets the same context be expanded again.
  std::vector<GroupHeapEntry> expand(const FrontierEntry& entry) {
    const std::vector<std::uint32_t> live = live_counts();
    FrontierBestParams params{nodes, live, dynamic, bboxes, areas, ids, done, queue};
    expand_frontier_best(entry, params);
    std::vector<GroupHeapEntry> pairs;
    while (!queue.empty()) pairs.push_back(queue.pop().pair());
    return pairs;
  }
};

TEST(BestEntryTest, PairsInsideALeafKeepTheLeafOrder) {
  Context ctx(8);
  ctx.leaf({7, 3});
  ctx.leaf({7});
  ctx.leaf({3});
  // The bound's ids are in ascending order, while the pair found inside the leaf comes out as 7,
  // 3.
  FrontierEntry same = frontier_entry(0, 3, 7);
  same.node_a = same.node_b = 0;
  const auto inside = ctx.expand(same);
  ASSERT_EQ(inside.size(), 1U);
  EXPECT_EQ(inside[0].elem1_idx, 7U);
  EXPECT_EQ(inside[0].id1, 7U);
  EXPECT_EQ(inside[0].id2, 3U);

  // Node 1 holds 7 and node 2 holds 3, yet the pair starts with 3: across leaves the smaller id
  // leads, not node_a.
  FrontierEntry across = frontier_entry(0, 3, 7);
  across.node_a = 1;
  across.node_b = 2;
  const auto between = ctx.expand(across);
  ASSERT_EQ(between.size(), 1U);
  EXPECT_EQ(between[0].elem1_idx, 3U);
  EXPECT_EQ(between[0].id1, 3U);
  EXPECT_EQ(between[0].id2, 7U);

  // Merging one of the two boxes leaves no live pair, either within the leaf or across leaves.
  ctx.done[3] = 1;
  EXPECT_TRUE(ctx.expand(same).empty());
  EXPECT_TRUE(ctx.expand(across).empty());
}

TEST(BestEntryTest, ExpansionSplitsTheLargerNode) {
  // Static tree of 12 boxes: root 0 (12) with leaves 1 (6) and 2 (6); a separate leaf 3.
  std::vector<BBoxId> list;
  for (std::uint32_t i = 0; i < 13; ++i) list.push_back({{double(i), 0, i + 1.0, 1}, i});
  Context ctx(13);
  std::vector<std::uint32_t> twelve(12);
  std::iota(twelve.begin(), twelve.end(), 0U);
  SpatialNode::build_range(list, twelve, ctx.nodes);
  ASSERT_EQ(ctx.nodes.size(), 3U);
  // Lands at index 3, right after the three nodes checked above. It must be added before the live
  // counts are taken, so that they cover it.
  ctx.leaf({12});

  FrontierEntry inner_vs_leaf = frontier_entry(0, 0, 12);
  inner_vs_leaf.node_a = 0;
  inner_vs_leaf.node_b = 3;
  const std::vector<std::uint32_t> live = ctx.live_counts();
  FrontierBestParams params{ctx.nodes, live,     ctx.dynamic, ctx.bboxes,
                            ctx.areas, ctx.ids,  ctx.done,    ctx.queue};
  expand_frontier_best(inner_vs_leaf, params);
  ASSERT_EQ(ctx.queue.size(), 2U);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
  while (!ctx.queue.empty()) {
    const FrontierEntry f = ctx.queue.pop().frontier();
    got.emplace_back(f.node_a, f.node_b);
  }
  // Pop order depends on the bounds, so the node pairs are sorted to compare only which ones were
  // pushed.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}, {2, 3}}));

  // A leaf against the inner node: the inner node is split and its children take node_a.
  FrontierEntry leaf_vs_inner = inner_vs_leaf;
  std::swap(leaf_vs_inner.node_a, leaf_vs_inner.node_b);
  expand_frontier_best(leaf_vs_inner, params);
  got.clear();
  while (!ctx.queue.empty()) {
    const FrontierEntry f = ctx.queue.pop().frontier();
    got.emplace_back(f.node_a, f.node_b);
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 3}, {2, 3}}));

  // The root with itself: both children with themselves and the two children together.
  FrontierEntry self = frontier_entry(0, 0, 1);
  self.node_a = self.node_b = 0;
  expand_frontier_best(self, params);
  got.clear();
  while (!ctx.queue.empty()) {
    const FrontierEntry f = ctx.queue.pop().frontier();
    got.emplace_back(f.node_a, f.node_b);
  }
  std::sort(got.begin(), got.end());
  // With six boxes per leaf, these cover 15 + 36 + 15 = 66 pairs, exactly the 12 * 11 / 2 under
  // the root. A mirrored {2, 1} would count the cross pairs twice.
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 1}, {1, 2}, {2, 2}}));
}

}  // namespace
}  // namespace kordune::spatial
