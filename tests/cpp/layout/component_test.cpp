/*
 * Checks box geometry and key ordering on small hand-made values: distance and overlap along both
 * axes, emptiness, growth, and sorting. NaN appears in each of the tests, because a coordinate
 * that is not a number must neither spread into a result nor upset a sort. The expected numbers
 * are whole, so they are compared exactly.
 */
#include "core/layout/types/component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace kordune {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PairCase {
  const char* name;
  PlaneBox a, b;
  bool is_hoverlap;
  double hdistance, hoverlap;
  bool is_voverlap;
  double vdistance, voverlap;
};

// Distance and overlap both come from opposite edges. For "inside" the horizontal gaps are |0 - 5|
// = 5 and |10 - 2| = 8, so the overlap is 5 although the shared width is 3. In the "nan" row the
// gap using the NaN edge drops out and |10 - 0| = 10 remains.
TEST(LTComponentTest, OverlapAndDistance) {
  const PairCase cases[] = {
      {"apart", {0, 0, 10, 10}, {15, 20, 25, 30}, false, 5, 0, false, 10, 0},
      {"touching", {0, 0, 10, 10}, {10, 10, 20, 20}, true, 0, 0, true, 0, 0},
      {"overlapping", {0, 0, 10, 10}, {6, 7, 20, 20}, true, 0, 4, true, 0, 3},
      // Inside: the smaller of the two opposite-edge gaps, as defined.
      {"inside", {0, 0, 10, 10}, {2, 3, 5, 4}, true, 0, 5, true, 0, 4},
      {"nan", {kNaN, 0, 10, 10}, {0, 0, 5, 5}, false, 10, 0, true, 0, 5},
  };
  for (const PairCase& c : cases) {
    const LTComponent a(c.a), b(c.b);
    EXPECT_EQ(a.is_hoverlap(b), c.is_hoverlap) << c.name;
    EXPECT_EQ(a.hdistance(b), c.hdistance) << c.name;
    EXPECT_EQ(a.hoverlap(b), c.hoverlap) << c.name;
    EXPECT_EQ(a.is_voverlap(b), c.is_voverlap) << c.name;
    EXPECT_EQ(a.vdistance(b), c.vdistance) << c.name;
    EXPECT_EQ(a.voverlap(b), c.voverlap) << c.name;
  }
}

TEST(LTComponentTest, EmptinessIgnoresNaN) {
  EXPECT_TRUE(LTComponent(PlaneBox{0, 0, 0, 5}).is_empty());
  EXPECT_TRUE(LTComponent(PlaneBox{0, 5, 1, 0}).is_empty());
  EXPECT_FALSE(LTComponent(PlaneBox{kNaN, 0, 1, 5}).is_empty());
  EXPECT_TRUE(LTComponent().is_empty());
  EXPECT_EQ(LTComponent().bbox(), kEmptyBBox);
}

// The first extend must give exactly the added box, so the empty starting box contributes no edge
// of its own. In the second, the NaN edges leave x at 1 and 3 while y grows from 2..4 to 0..9.
TEST(LTComponentTest, ExtendIgnoresNaN) {
  LTComponent box;
  box.extend({1, 2, 3, 4});
  EXPECT_EQ(box.bbox(), (PlaneBox{1, 2, 3, 4}));
  box.extend({kNaN, 0, kNaN, 9});
  EXPECT_EQ(box.bbox(), (PlaneBox{1, 0, 3, 9}));
  EXPECT_EQ(min_ignoring_nan(kNaN, 2.0), 2.0);
  EXPECT_EQ(max_ignoring_nan(2.0, kNaN), 2.0);
  EXPECT_TRUE(std::isnan(min_ignoring_nan(kNaN, kNaN)));
}

TEST(LTComponentTest, NaNKeysSortLastAndEqualKeysKeepTheirOrder) {
  struct Keyed {
    double key;
    int tag;
  };
  std::vector<Keyed> items = {{1, 0}, {kNaN, 1}, {3, 2}, {1, 3}, {kNaN, 4}, {3, 5}};
  std::stable_sort(items.begin(), items.end(),
                   [](const Keyed& a, const Keyed& b) { return greater_nan_last(a.key, b.key); });
  std::vector<int> tags;
  for (const Keyed& k : items) tags.push_back(k.tag);
  EXPECT_EQ(tags, (std::vector<int>{2, 5, 0, 3, 1, 4}));
  // This sort starts from the descending result, not the original list. Tags 0 and 3 still come
  // out in that order because both sorts are stable and the comparators treat equal keys, and two
  // NaNs, as ties.
  std::stable_sort(items.begin(), items.end(),
                   [](const Keyed& a, const Keyed& b) { return less_nan_last(a.key, b.key); });
  tags.clear();
  for (const Keyed& k : items) tags.push_back(k.tag);
  EXPECT_EQ(tags, (std::vector<int>{0, 3, 2, 5, 1, 4}));
}

}  // namespace
}  // namespace kordune
