/*
 * Checks the spatial index Plane, first on hand-made boxes and then on random ones against a
 * linear scan. A batch given to an index that has never held anything goes into a packed tree;
 * whatever comes later goes into a dynamic tree, and item indices run on across both. A query
 * returns the living items that strictly overlap it, packed ones first. The order within one tree
 * is left open, so tests that expect several hits sort them before comparing.
 */
#include "core/utils/plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kordune {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The index reads the box through bbox(); the tag lets a test tell apart items whose boxes are
// equal.
struct Item {
  PlaneBox box;
  int tag = 0;
  PlaneBox bbox() const { return box; }
};

// Also checks that each pointer returned is the address of the item stored under the index that
// comes with it.
std::vector<std::size_t> indices_of(const Plane<Item>& plane, const PlaneBox& query) {
  std::vector<std::size_t> out;
  for (const auto& [index, item] : plane.find_with_indices(query)) {
    EXPECT_EQ(item, &plane.item(index));
    out.push_back(index);
  }
  return out;
}

std::vector<int> tags_of(const std::vector<const Item*>& items) {
  std::vector<int> tags;
  for (const Item* item : items) tags.push_back(item->tag);
  return tags;
}

TEST(PlaneTest, EmptyIndexFindsNothing) {
  Plane<Item> plane({0, 0, 100, 100}, 50);
  EXPECT_TRUE(plane.find({-kInf, -kInf, kInf, kInf}).empty());
  EXPECT_FALSE(plane.any_with_indices({0, 0, 100, 100}, [](std::size_t, const Item&) { return true; }));
  EXPECT_FALSE(plane.remove([](const Item&) { return true; }));
  // An index beyond the stored items is refused with false.
  EXPECT_FALSE(plane.remove_by_id(0));
}

// Both items share one edge with the query; any growth across that edge finds them.
TEST(PlaneTest, TouchingEdgesDoNotOverlap) {
  // The batch fills the packed tree and the single additions the dynamic one, so both searches
  // face the same edges.
  for (bool bulk : {true, false}) {
    Plane<Item> plane;
    std::vector<Item> items{{{10, 0, 20, 10}, 1}, {{0, 10, 10, 20}, 2}};
    if (bulk) {
      plane.extend(items);
    } else {
      for (const Item& item : items) plane.add(item);
    }
    EXPECT_TRUE(plane.find({0, 0, 10, 10}).empty()) << bulk;
    EXPECT_EQ(tags_of(plane.find({0, 0, 10 + 1e-9, 10})), std::vector<int>{1}) << bulk;
    // The next double above 10 is the smallest growth possible and already finds the item, so the
    // test has no tolerance.
    EXPECT_EQ(tags_of(plane.find({0, 0, 10, std::nextafter(10.0, 11.0)})), std::vector<int>{2})
        << bulk;
    EXPECT_TRUE(plane.find({10, 10, 10, 10}).empty()) << bulk;  // a corner point only
  }
}

TEST(PlaneTest, BatchOnEmptyIndexIsPackedAndLaterItemsComeAfterIt) {
  Plane<Item> plane;
  plane.extend({{{0, 0, 1, 1}, 1}, {{2, 2, 3, 3}, 2}, {{4, 4, 5, 5}, 3}});
  EXPECT_EQ(plane.static_count(), 3u);
  plane.add({{0, 0, 10, 10}, 4});
  // The index already holds items, so this batch joins the dynamic tree and the packed count stays
  // at 3.
  plane.extend({{{1, 1, 2, 2}, 5}});
  EXPECT_EQ(plane.static_count(), 3u);
  std::vector<int> tags = tags_of(plane.find({-1, -1, 11, 11}));
  ASSERT_EQ(tags.size(), 5u);
  // Only the border between the packed hits and the dynamic ones is fixed, so each part is sorted
  // by itself.
  std::vector<int> packed(tags.begin(), tags.begin() + 3);
  std::sort(packed.begin(), packed.end());
  EXPECT_EQ(packed, (std::vector<int>{1, 2, 3}));
  std::vector<int> dynamic(tags.begin() + 3, tags.end());
  std::sort(dynamic.begin(), dynamic.end());
  EXPECT_EQ(dynamic, (std::vector<int>{4, 5}));
}

TEST(PlaneTest, BatchAfterAnythingGoesToTheDynamicTree) {
  Plane<Item> after_add;
  after_add.add({{0, 0, 1, 1}, 1});
  after_add.extend({{{0, 0, 2, 2}, 2}, {{5, 5, 6, 6}, 3}});
  EXPECT_EQ(after_add.static_count(), 0u);
  // Numbering continues from the single addition into the batch: tag 1 has index 0, tag 2 index 1
  // and tag 3 index 2.
  EXPECT_EQ(indices_of(after_add, {5.5, 5.5, 7, 7}), std::vector<std::size_t>{2});

  // Every item is dead, yet the index has held something: no second packed tree.
  Plane<Item> after_removal;
  after_removal.extend({{{0, 0, 1, 1}, 1}});
  ASSERT_TRUE(after_removal.remove_by_id(0));
  after_removal.extend({{{0, 0, 1, 1}, 2}, {{3, 3, 4, 4}, 3}});
  // The packed count includes dead items, so it stays at 1 while both living items sit in the
  // dynamic tree.
  EXPECT_EQ(after_removal.static_count(), 1u);
  EXPECT_EQ(after_removal.alive_count(), 2u);
  // The removed item had the same box, so finding tag 2 alone shows that the dead one is passed
  // over.
  EXPECT_EQ(tags_of(after_removal.find({0, 0, 1, 1})), std::vector<int>{2});
  EXPECT_TRUE(after_removal.remove([](const Item& i) { return i.tag == 3; }));
  EXPECT_TRUE(after_removal.find({3, 3, 4, 4}).empty());
}

TEST(PlaneTest, RemovedPackedItemIsHiddenAndRemovedOnce) {
  Plane<Item> plane;
  plane.extend({{{0, 0, 2, 2}, 7}, {{0, 0, 2, 2}, 7}, {{1, 1, 3, 3}, 8}});
  auto is_seven = [](const Item& i) { return i.tag == 7; };
  EXPECT_TRUE(plane.remove(is_seven));  // the first of the two equal items
  // Removal by predicate takes one item per call, the lowest index first, and the equal item at
  // index 1 lives on.
  EXPECT_FALSE(plane.is_alive(0));
  EXPECT_TRUE(plane.is_alive(1));
  EXPECT_TRUE(plane.remove(is_seven));
  EXPECT_FALSE(plane.remove(is_seven));
  // Removing a dead item by its index reports false, as it does for one that never existed.
  EXPECT_FALSE(plane.remove_by_id(1));
  EXPECT_EQ(plane.alive_count(), 1u);
  EXPECT_EQ(tags_of(plane.find({0, 0, 3, 3})), std::vector<int>{8});
  // Both dead items cover this query, while the living one only touches it at the corner (1, 1),
  // so nothing may be offered to the callback.
  EXPECT_FALSE(plane.any_with_indices({0, 0, 1, 1}, [](std::size_t, const Item&) { return true; }));
}

TEST(PlaneTest, NaNQueryCoordinateFindsNothing) {
  Plane<Item> plane;
  plane.extend({{{0, 0, 10, 10}, 1}});
  plane.add({{0, 0, 10, 10}, 2});
  // Each coordinate in turn becomes NaN while the rest of the query covers both items, one in each
  // tree. Comparisons with NaN are false, so the overlap test fails on whichever side it stands.
  for (int k = 0; k < 4; ++k) {
    PlaneBox query{-1, -1, 11, 11};
    query[k] = kNaN;
    EXPECT_TRUE(plane.find(query).empty()) << k;
    EXPECT_FALSE(plane.any_with_indices(query, [](std::size_t, const Item&) { return true; })) << k;
  }
}

// An inverted box matches exactly where the strict test on its stored coordinates says so.
TEST(PlaneTest, InvertedBoxesFollowTheStrictTest) {
  struct Case {
    PlaneBox stored;
    PlaneBox query;
    bool found;
  };
  // Overlap on an axis needs stored high > query low and query high > stored low. For the third
  // case that is 10 > 6 and 4 > 0, so the inverted query still matches.
  const Case cases[] = {
      {{10, 10, 5, 5}, {0, 0, 20, 20}, true},   // 5 > 0, 20 > 10 on both axes
      {{10, 10, 5, 5}, {6, 6, 9, 9}, false},    // inside the inverted span: 5 > 6 fails
      {{0, 0, 10, 10}, {6, 6, 4, 4}, true},     // an inverted query inside a normal box
      {{10, 0, 5, 10}, {0, 2, 20, 3}, true},    // inverted on x only
      {{10, 0, 5, 10}, {0, 2, 10, 3}, false},   // 10 > 10 fails
  };
  for (const Case& c : cases) {
    for (bool bulk : {true, false}) {
      Plane<Item> plane;
      if (bulk) {
        // The second item lies beyond every query in the table, so the number of hits is 1 or 0
        // for the inverted box alone.
        plane.extend({{c.stored, 1}, {{100, 100, 101, 101}, 0}});
      } else {
        plane.add({{100, 100, 101, 101}, 0});
        plane.add({c.stored, 1});
      }
      EXPECT_EQ(plane.find(c.query).size(), c.found ? 1u : 0u) << c.query[0] << " " << bulk;
    }
  }
}

TEST(PlaneTest, AnyWithIndicesStopsAtTheFirstAcceptedItem) {
  Plane<Item> plane;
  std::vector<Item> batch;
  for (int i = 0; i < 100; ++i) batch.push_back({{double(i), 0, i + 1.0, 1}, i});
  plane.extend(batch);
  // A second row of boxes above the first, in the dynamic tree; the queries below cover all 200
  // items.
  for (int i = 0; i < 100; ++i) plane.add({{double(i), 2, i + 1.0, 3}, 100 + i});
  int calls = 0;
  EXPECT_TRUE(plane.any_with_indices({-1, -1, 200, 5}, [&](std::size_t index, const Item& item) {
    EXPECT_EQ(&item, &plane.item(index));
    return ++calls == 3;
  }));
  EXPECT_EQ(calls, 3);
  calls = 0;
  EXPECT_TRUE(plane.any_with_indices({-1, -1, 200, 5}, [&](std::size_t, const Item& item) {
    ++calls;
    // No packed item has this tag, so the search has to go on into the dynamic tree after every
    // packed item is refused.
    return item.tag == 150;  // only in the dynamic tree
  }));
  // More calls than the 200 items would mean that some item was offered twice.
  EXPECT_LE(calls, 200);
}

// Random boxes on a coarse grid (many shared edges), some inverted, some with NaN or infinite
// coordinates, checked against a linear scan after every step.
struct Scenario {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  unsigned seed;
  int bulk_items;     // first batch, into an empty index
  int added_items;    // then one by one
  int batch_items;    // then one more batch
  // Sets the number of removal attempts, not of deaths: the same item may be drawn again.
  double kill_share;  // items removed along the way
};

class Oracle {
 public:
  // Keeps a reference, so the generator must outlive the oracle and all draws come from one
  // sequence.
  explicit Oracle(std::mt19937& rng) : rng_(rng) {}

  double coordinate() {
    // Of 100 rolls, 2 give NaN, 2 an infinity, 6 a real number between -5 and 25, and the other 90
    // a whole number from 0 to 20.
    const int roll = pick(100);
    if (roll < 2) return kNaN;
    if (roll < 4) return pick(2) ? kInf : -kInf;
    if (roll < 10) return std::uniform_real_distribution<double>(-5, 25)(rng_);
    return pick(21);
  }

  PlaneBox box() {
    // Braces evaluate their elements from left to right, so the draws fall in a fixed order;
    // function arguments would not guarantee that.
    PlaneBox b{coordinate(), coordinate(), coordinate(), coordinate()};
    // Mostly well-ordered, as real items are; about one in six stays inverted.
    if (pick(6) != 0) {
      // A NaN makes the comparison false, so such a pair stays as it was drawn.
      if (b[0] > b[2]) std::swap(b[0], b[2]);
      if (b[1] > b[3]) std::swap(b[1], b[3]);
    }
    return b;
  }

  // Gives 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Collects indices in ascending order, which is why the hits of the index are sorted before the
  // two are compared.
  std::vector<std::size_t> expected(const std::vector<Item>& items, const std::vector<bool>& alive,
                                    const PlaneBox& query) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (alive[i] && strictly_overlaps(items[i].box, query)) out.push_back(i);
    }
    return out;
  }

 private:
  std::mt19937& rng_;
};

class PlaneOracleTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(PlaneOracleTest, AgreesWithLinearScan) {
  const Scenario& s = GetParam();
  std::mt19937 rng(s.seed);
  Oracle oracle(rng);
  Plane<Item> plane;
  std::vector<Item> items;
  std::vector<bool> alive;

  // A failing ASSERT leaves only the lambda it stands in, so the later stages still run.
  auto check = [&](const char* stage) {
    for (int q = 0; q < 60; ++q) {
      const PlaneBox query = oracle.box();
      std::vector<std::size_t> want = oracle.expected(items, alive, query);
      std::vector<std::size_t> got = indices_of(plane, query);
      // Packed-tree hits come before dynamic ones.
      EXPECT_TRUE(std::is_partitioned(got.begin(), got.end(),
                                      [&](std::size_t i) { return i < plane.static_count(); }));
      std::sort(got.begin(), got.end());
      ASSERT_EQ(got, want) << stage << " query " << q;

      // A modulus of 1 accepts the first hit, while larger ones refuse some, so the search must
      // carry on past refusals and still give the scan's answer.
      const int modulus = 1 + oracle.pick(5);
      const bool any_want = std::any_of(want.begin(), want.end(),
                                        [&](std::size_t i) { return i % modulus == 0; });
      const bool any_got = plane.any_with_indices(query, [&](std::size_t i, const Item& item) {
        EXPECT_EQ(item.tag, items[i].tag);
        return i % modulus == 0;
      });
      ASSERT_EQ(any_got, any_want) << stage << " query " << q;
    }
  };
  auto kill_some = [&](int count) {
    for (int k = 0; k < count && !items.empty(); ++k) {
      // Draws from all items, dead ones included, so the removal must succeed exactly when the
      // item was still alive.
      const std::size_t i = static_cast<std::size_t>(oracle.pick(static_cast<int>(items.size())));
      const bool was_alive = alive[i];
      bool removed;
      if (oracle.pick(2)) {
        removed = plane.remove_by_id(i);
      } else {
        const int tag = items[i].tag;
        // Tags equal indices and are unique here, so the predicate can match only the item drawn.
        removed = plane.remove([tag](const Item& item) { return item.tag == tag; });
      }
      ASSERT_EQ(removed, was_alive) << "item " << i;
      alive[i] = false;
    }
    ASSERT_EQ(plane.alive_count(),
              static_cast<std::size_t>(std::count(alive.begin(), alive.end(), true)));
  };
  // The oracle learns of items as the index receives them.
  auto extend = [&](int count) {
    std::vector<Item> batch;
    for (int k = 0; k < count; ++k) {
      // The tag is the index the item will get: with 3 items held, the second of the batch
      // receives 3 + 1 = 4.
      batch.push_back({oracle.box(), static_cast<int>(items.size() + batch.size())});
    }
    plane.extend(batch);
    items.insert(items.end(), batch.begin(), batch.end());
    // Fills only the new entries with true; earlier removals stay recorded.
    alive.resize(items.size(), true);
  };

  extend(s.bulk_items);
  // Holds for a first batch of 0 as well, which leaves the packed tree empty.
  EXPECT_EQ(plane.static_count(), static_cast<std::size_t>(s.bulk_items));
  check("after the first batch");
  kill_some(static_cast<int>(s.kill_share * s.bulk_items));
  check("after removals from the batch");
  for (int k = 0; k < s.added_items; ++k) {
    items.push_back({oracle.box(), static_cast<int>(items.size())});
    alive.push_back(true);
    plane.add(items.back());
    // About one addition in eight is followed by a removal attempt, so removals fall between
    // insertions too.
    if (oracle.pick(8) == 0) kill_some(1);
  }
  check("after additions");
  extend(s.batch_items);
  kill_some(static_cast<int>(s.kill_share * (s.added_items + s.batch_items)));
  check("after the second batch");
  // The size counts every item ever stored, dead or alive, unlike alive_count.
  EXPECT_EQ(plane.size(), items.size());
}

// The counts steer items into the trees: packed_only never adds after its first batch, and the
// single addition in dynamic_batch sends the following 3000 to the dynamic tree. In heavy_removal,
// 0.9 of 1000 makes 900 removal attempts on the first batch.
INSTANTIATE_TEST_SUITE_P(
    Random, PlaneOracleTest,
    ::testing::Values(Scenario{"packed_only", 1, 3000, 0, 0, 0.2},
                      Scenario{"dynamic_only", 2, 0, 3000, 0, 0.2},
                      Scenario{"dynamic_batch", 3, 0, 1, 3000, 0.3},
                      Scenario{"mixed", 4, 2000, 1500, 1500, 0.25},
                      Scenario{"one_item_batch", 5, 1, 400, 50, 0.5},
                      Scenario{"node_sized_batch", 6, 16, 17, 256, 0.1},
                      Scenario{"heavy_removal", 7, 1000, 1000, 0, 0.9}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kordune
