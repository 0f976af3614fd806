/*
 * Checks the grouping of numbers and objects by nearness, and the box helpers, with weight on
 * zeros, NaN and infinities. Values are sorted and each is compared with the one before it, so a
 * group may be wider than the tolerance. The cluster map turns this into a lookup from value to
 * group number, and cluster_objects applies it to keys taken from items. The box tests cover
 * touching sides, NaN sides and empty input.
 */
#include "core/layout/table/clustering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kordune::table {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Chains = std::vector<std::vector<double>>;

TEST(ClusteringTest, ClusterListChainsEachValueToItsPredecessor) {
  struct Case {
    const char* name;
    std::vector<double> values;
    double tolerance;
    Chains expected;
  };
  // In "long chain" the ends are 3 apart at tolerance 1, yet they join, as every step is 1. A gap
  // equal to the tolerance still joins, and a negative tolerance splits all distinct values.
  const Case cases[] = {
      {"tolerance 1", {10, 3, 1, 2}, 1.0, {{1, 2, 3}, {10}}},
      {"tolerance 0", {1, 2, 3, 10}, 0.0, {{1}, {2}, {3}, {10}}},
      {"negative tolerance", {1, 1.5, 2}, -1.0, {{1}, {1.5}, {2}}},
      {"long chain", {4, 3, 2, 1}, 1.0, {{1, 2, 3, 4}}},
      {"bound included", {0, 0.5}, 0.5, {{0, 0.5}}},
      {"single value", {7}, 5.0, {{7}}},
      {"empty", {}, 1.0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(cluster_list(c.values, c.tolerance), c.expected) << c.name;
}

TEST(ClusteringTest, ClusterListPutsNaNLastInChainsOfTheirOwn) {
  // The tolerance of 5 joins 1 and 2 but no NaN, not even to another NaN. cluster_objects differs:
  // there all NaN keys form one group.
  const Chains chains = cluster_list({2, kNaN, 1, kNaN}, 5.0);
  ASSERT_EQ(chains.size(), 3u);
  EXPECT_EQ(chains[0], (std::vector<double>{1, 2}));
  ASSERT_EQ(chains[1].size(), 1u);
  EXPECT_TRUE(std::isnan(chains[1][0]));
  EXPECT_TRUE(std::isnan(chains[2][0]));
}

TEST(ClusteringTest, ClusterDictCollapsesDuplicatesAndZeros) {
  // 5 and 5.5 are 0.5 apart, more than 0.4, so they get numbers 0 and 1. The repeated 5 uses up no
  // number, and a value that was not given, such as 6, is not found.
  const ClusterMap map = make_cluster_dict({5, 5, 5.5}, 0.4);
  EXPECT_EQ(map.lookup(5), 0u);
  EXPECT_EQ(map.lookup(5.5), 1u);
  EXPECT_FALSE(map.lookup(6).has_value());

  const ClusterMap zeros = make_cluster_dict({-0.0, 0.0, 1.0}, 0.0);
  EXPECT_EQ(zeros.lookup(0.0), 0u);
  EXPECT_EQ(zeros.lookup(-0.0), 0u);
  EXPECT_EQ(zeros.lookup(1.0), 1u);

  const ClusterMap nan = make_cluster_dict({kNaN, 3.0, kNaN}, 1.0);
  EXPECT_EQ(nan.lookup(3.0), 0u);
  // NaN is found although it never compares equal to itself, and it is numbered after the real
  // values.
  EXPECT_EQ(nan.lookup(kNaN), 1u);
}

struct Item {
  double key;
  // The input position, which shows where each item went even when keys are equal.
  int id;
};

std::vector<std::vector<int>> ids_of(const std::vector<std::vector<Item>>& groups) {
  std::vector<std::vector<int>> out;
  for (const auto& group : groups) {
    auto& ids = out.emplace_back();
    for (const Item& item : group) ids.push_back(item.id);
  }
  return out;
}

std::vector<std::vector<int>> cluster(const std::vector<Item>& items, double tolerance,
                                      bool preserve_order) {
  return ids_of(
      cluster_objects(items, [](const Item& i) { return i.key; }, tolerance, preserve_order));
}

TEST(ClusteringTest, ClusterObjectsGroupsByKeyOrInputRuns) {
  const std::vector<Item> edges = {{10, 0}, {50, 1}, {11, 2}};
  // Sorting by key brings 10 and 11 together. With the input order kept, 50 stands between them
  // and each item is a group of its own.
  EXPECT_EQ(cluster(edges, 3.0, false), (std::vector<std::vector<int>>{{0, 2}, {1}}));
  EXPECT_EQ(cluster(edges, 3.0, true), (std::vector<std::vector<int>>{{0}, {1}, {2}}));

  const std::vector<Item> equal = {{4, 0}, {4, 1}, {4, 2}};
  EXPECT_EQ(cluster(equal, 0.0, false), (std::vector<std::vector<int>>{{0, 1, 2}}));
  // Equal keys stay together even at a negative tolerance, which only separates different ones.
  EXPECT_EQ(cluster(equal, -1.0, true), (std::vector<std::vector<int>>{{0, 1, 2}}));
  EXPECT_TRUE(cluster({}, 1.0, false).empty());
}

// Groups are ordered by key, but items inside a group keep their input order: in the last check
// key 0 comes after both infinities because its id is 3.
TEST(ClusteringTest, ClusterObjectsKeyRules) {
  // -0 and +0 are one key; every NaN is one key, after all numbers.
  const std::vector<Item> items = {{kNaN, 0}, {0.0, 1}, {5, 2}, {-0.0, 3}, {kNaN, 4}};
  EXPECT_EQ(cluster(items, 0.0, false), (std::vector<std::vector<int>>{{1, 3}, {2}, {0, 4}}));
  // A NaN tolerance chains nothing.
  EXPECT_EQ(cluster({{1, 0}, {1.5, 1}}, kNaN, false), (std::vector<std::vector<int>>{{0}, {1}}));
  // Equal infinities are one key; -inf + inf is not a number, so -inf chains to nothing.
  EXPECT_EQ(cluster({{kInf, 0}, {-kInf, 1}, {kInf, 2}, {0, 3}}, kInf, false),
            (std::vector<std::vector<int>>{{1}, {0, 2, 3}}));
}

TEST(ClusteringTest, BBoxOverlap) {
  const BBox a{0, 0, 10, 10};
  // Boxes that share a side overlap in a box of zero width, which the strict form refuses. Boxes
  // that meet in a single corner point do not overlap in either form.
  EXPECT_EQ(bbox_overlap(a, BBox{10, 0, 20, 10}), (BBox{10, 0, 10, 10}));
  EXPECT_FALSE(bbox_overlap_strict(a, BBox{10, 0, 20, 10}));
  EXPECT_FALSE(bbox_overlap(a, BBox{10, 10, 20, 20}).has_value());
  EXPECT_EQ(bbox_overlap(a, BBox{5, -5, 15, 5}), (BBox{5, 0, 10, 5}));
  EXPECT_TRUE(bbox_overlap_strict(a, BBox{5, -5, 15, 5}));
  EXPECT_FALSE(bbox_overlap(a, BBox{11, 0, 20, 10}).has_value());
  // A NaN side is passed over in favour of the other box's.
  EXPECT_EQ(bbox_overlap(a, BBox{kNaN, 2, 8, 8}), (BBox{0, 2, 8, 8}));
}

TEST(ClusteringTest, BBoxFromWordsAndChars) {
  WordObj w1, w2;
  w1.x0 = 5, w1.top = kNaN, w1.x1 = 10, w1.bottom = 20;
  w2.x0 = 1, w2.top = 3, w2.x1 = 4, w2.bottom = 30;
  const std::vector<const WordObj*> words = {&w1, &w2};
  // The NaN top of the first word is passed over, so the top is 3; the other sides are the
  // outermost of the two words.
  EXPECT_EQ(bbox_from_words(words), (BBox{1, 3, 10, 30}));
  // No words give an inverted box, the start value for minimum and maximum; callers must not take
  // it for a real area.
  EXPECT_EQ(bbox_from_words({}), (BBox{kInf, kInf, -kInf, -kInf}));
  CharObj c;
  c.x0 = 2, c.top = 3, c.x1 = 4, c.bottom = 5;
  const std::vector<const CharObj*> chars = {&c};
  EXPECT_EQ(bbox_from_chars(chars), (BBox{2, 3, 4, 5}));
}

}  // namespace
}  // namespace kordune::table
