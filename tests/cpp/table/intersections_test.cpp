/*
 * Checks how vertical and horizontal edges are matched into crossing points. The result couples a
 * sorted edge store with a map from each vertex to the pairs of edge ids that meet there, the ids
 * being positions in that store. Fixed cases pin down ordering, tolerance bounds and the test
 * budget, while random edges are compared with a plain double loop over the same store. The
 * grouping step that sets the number of tests is checked against chains built from the same pairs.
 */
#include "core/layout/table/intersections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "core/layout/table/detail/edge_groups.h"
#include "table/table_test_support.h"

namespace kordune::table {
namespace {

using testing::h_line;
using testing::v_line;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using PairSet = std::set<std::pair<VEdgeId, HEdgeId>>;

PairSet pairs_of(const Intersections& result) {
  PairSet pairs;
  for (const auto& vertex : result.map.vertices()) {
    const IntersectionIdx idx = result.map.pairs(vertex);
    // idx.v and idx.h run in parallel: entries at the same k form one pair. The set hides order
    // and repeats, which the random test checks separately.
    for (std::size_t k = 0; k < idx.v.size(); ++k) pairs.emplace(idx.v[k], idx.h[k]);
  }
  return pairs;
}

// The result as the double loop over the sorted store sees it: event order (y, NaN last; add
// before query before remove), the lane conditions, and no sweep without a finite x range.
PairSet oracle(const EdgeStore& store, double x_tol, double y_tol) {
  PairSet pairs;
  double min_x = kInf, max_x = -kInf;
  // fmin and fmax pass over a NaN operand, so one NaN x0 doesn't spoil the range. If every x0 is
  // NaN the bounds stay infinite and the next line returns no pairs.
  for (const EdgeObj& v : store.v) min_x = std::fmin(min_x, v.x0), max_x = std::fmax(max_x, v.x0);
  if (store.v.empty() || !std::isfinite(min_x) || !std::isfinite(max_x)) return pairs;
  const double origin = min_x - x_tol;
  const double span = std::fmax(x_tol + max_x - origin, 0.0);
  // The width only decides whether a sweep takes place. A tolerance of 3 gives 6; a tolerance of 0
  // with four vertical edges over x 0 to 40 gives 40 / 4 = 10, and never less than 1.
  const double width = x_tol > 0 ? std::fmax(2 * x_tol, 1e-6)
                                 : std::fmax(span / static_cast<double>(store.v.size()), 1.0);
  // An infinite tolerance stops here. A NaN one doesn't, since fmax turns the NaN span into 0 and
  // the width into 1; it finds no pairs because the lane comparisons below are false.
  if (!(width < kInf)) return pairs;
  // Event a (kind ka) sorts before event b (kind kb).
  auto before = [](double a, int ka, double b, int kb) {
    if (std::isnan(a) != std::isnan(b)) return std::isnan(b);
    if (!std::isnan(a) && a != b) return a < b;
    // Equal positions, or two NaN ones, fall back to the kind. That makes both ends inclusive: top
    // 13 less 3 ties with h.top 10, and add (0) comes before query (1).
    return ka < kb;
  };
  for (VEdgeId i = 0; i < store.v.size(); ++i) {
    const EdgeObj& v = store.v[i];
    for (HEdgeId j = 0; j < store.h.size(); ++j) {
      const EdgeObj& h = store.h[j];
      const bool active =
          before(v.top - y_tol, 0, h.top, 1) && before(h.top, 1, v.bottom + y_tol, 2);
      // The y conditions repeat the active test with the tolerance moved to the other side. The
      // two can round differently, so a pair must pass both; NaN coordinates also fail here,
      // although they can be ordered above.
      const bool lanes = v.top <= h.top + y_tol && v.bottom >= h.top - y_tol &&
                         v.x0 >= h.x0 - x_tol && v.x0 <= h.x1 + x_tol;
      if (active && lanes) pairs.emplace(i, j);
    }
  }
  return pairs;
}

TEST(IntersectionsTest, GridCrossings) {
  const double xs[] = {0, 50, 100};
  const double ys[] = {0, 20};
  const Intersections result = edges_to_intersections(testing::grid_lines(xs, ys), 3, 3);
  ASSERT_EQ(result.store.v.size(), 3u);
  ASSERT_EQ(result.store.h.size(), 2u);
  // Three vertical lines times two horizontal ones make six vertices, ordered by x and then y, so
  // index 1 is (0, 20) and index 5 is (100, 20).
  ASSERT_EQ(result.map.size(), 6u);
  const auto vertices = result.map.vertices();
  EXPECT_EQ(vertices[0].x, 0);
  EXPECT_EQ(vertices[0].y, 0);
  EXPECT_EQ(vertices[1].x, 0);
  EXPECT_EQ(vertices[1].y, 20);
  EXPECT_EQ(vertices[5].x, 100);
  EXPECT_EQ(vertices[5].y, 20);
}

TEST(IntersectionsTest, StoreIsSortedAndDropsEdgesWithoutOrientation) {
  EdgeObj slanted = v_line(5, 0, 10);
  slanted.orientation.reset();
  const std::vector<EdgeObj> edges = {v_line(50, 5, 9), v_line(10, 0, 9), slanted,
                                      v_line(10, -3, 9), h_line(0, 9, 8), h_line(4, 9, 2)};
  const Intersections result = edges_to_intersections(edges, 3, 3);
  ASSERT_EQ(result.store.v.size(), 3u);
  // Vertical edges are sorted by x0 and then top, which puts (10, -3) before (10, 0) and 50 last.
  // The horizontal edge at 2 comes before the one at 8.
  EXPECT_EQ(result.store.v[0].top, -3);
  EXPECT_EQ(result.store.v[1].top, 0);
  EXPECT_EQ(result.store.v[2].x0, 50);
  EXPECT_EQ(result.store.h[0].top, 2);
  // No horizontal edges: the store still holds the vertical ones.
  const Intersections vertical_only =
      edges_to_intersections(std::vector<EdgeObj>{v_line(1, 0, 5)}, 3, 3);
  EXPECT_TRUE(vertical_only.map.empty());
  EXPECT_EQ(vertical_only.store.v.size(), 1u);
}

TEST(IntersectionsTest, ToleranceBoundsAreInclusive) {
  struct Case {
    const char* name;
    EdgeObj v;
    EdgeObj h;
    double x_tol;
    bool meets;
  };
  // The sums are exact in the boundary cases: 13 - 3 and 7 + 3 both hit 10, while 6.9 + 3 falls
  // short. A negative tolerance of -2 narrows the x range 0 to 10 down to 2 to 8, so x0 2 still
  // meets and 1 doesn't.
  const Case cases[] = {
      {"top - y_tol equals h.top", v_line(5, 13, 30), h_line(0, 10, 10), 3, true},
      {"bottom + y_tol equals h.top", v_line(5, 0, 7), h_line(0, 10, 10), 3, true},
      {"just beyond", v_line(5, 0, 6.9), h_line(0, 10, 10), 3, false},
      {"x0 = h.x0 - x_tol", v_line(-3, 0, 20), h_line(0, 10, 10), 3, true},
      {"x0 = h.x1 + x_tol", v_line(13, 0, 20), h_line(0, 10, 10), 3, true},
      {"zero-length vertical", v_line(5, 12, 12), h_line(0, 10, 10), 3, true},
      {"zero-length horizontal", v_line(12, 0, 20), h_line(10, 10, 10), 3, true},
      {"inverted vertical", v_line(5, 20, 0), h_line(0, 10, 10), 3, false},
      {"negative x tolerance, inside", v_line(2, 0, 20), h_line(0, 10, 10), -2, true},
      {"negative x tolerance, too close", v_line(1, 0, 20), h_line(0, 10, 10), -2, false},
      {"infinite x tolerance", v_line(5, 0, 20), h_line(0, 10, 10), kInf, false},
      {"NaN x tolerance", v_line(5, 0, 20), h_line(0, 10, 10), kNaN, false},
      {"infinite x0", v_line(kInf, 0, 20), h_line(0, 10, 10), 3, false},
  };
  for (const Case& c : cases) {
    // Only the x tolerance varies between cases; the y tolerance stays 3.
    const Intersections result = edges_to_intersections(std::vector<EdgeObj>{c.v, c.h}, c.x_tol, 3);
    EXPECT_EQ(result.map.size(), c.meets ? 1u : 0u) << c.name;
  }
}

TEST(IntersectionsTest, SharedVerticesHoldEveryPair) {
  // Two horizontal edges at one y through one vertical edge, and two vertical edges at one x
  // (+0 and -0) through one horizontal edge.
  const std::vector<EdgeObj> edges = {v_line(5, 0, 20), h_line(0, 6, 10), h_line(4, 9, 10),
                                      v_line(0.0, 30, 50), v_line(-0.0, 35, 50),
                                      h_line(0, 10, 40)};
  const Intersections result = edges_to_intersections(edges, 3, 3);
  // The vertices are (0, 40) and (5, 10). +0 and -0 must fall together as one x, or there would be
  // three.
  ASSERT_EQ(result.map.size(), 2u);
  const auto vertices = result.map.vertices();
  const IntersectionIdx at_zero = result.map.pairs(vertices[0]);
  EXPECT_EQ(vertices[0].y, 40);
  ASSERT_EQ(at_zero.h.size(), 2u);
  // Both pairs at (0, 40) share the one horizontal edge and differ in the vertical id, in
  // ascending order. At (5, 10) it is the other way round.
  EXPECT_EQ(at_zero.h[0], at_zero.h[1]);
  EXPECT_LT(at_zero.v[0], at_zero.v[1]);
  const IntersectionIdx at_five = result.map.pairs(vertices[1]);
  ASSERT_EQ(at_five.v.size(), 2u);
  EXPECT_EQ(at_five.v[0], at_five.v[1]);
  EXPECT_LT(at_five.h[0], at_five.h[1]);
}

EdgeObj random_edge(std::mt19937& rng, bool vertical) {
  std::uniform_int_distribution<int> coord(0, 40);
  std::uniform_int_distribution<int> length(-3, 25);  // some zero-length and inverted edges
  std::uniform_int_distribution<int> special(0, 60);
  auto value = [&](double v) {
    switch (special(rng)) {
      case 0: return kNaN;
      case 1: return -0.0;
      case 2: return v + 0.5;
      default: return v;
    }
  };
  // a is the position across the edge, b its start and c its end. They are drawn in separate
  // statements because the order in which function arguments are evaluated is unspecified, and the
  // sequence of draws should be fixed. A NaN start also makes the end NaN.
  const double a = value(coord(rng));
  const double b = value(coord(rng));
  const double c = b + length(rng);
  return vertical ? v_line(a, b, c) : h_line(b, c, a);
}

TEST(IntersectionsTest, MatchesTheDoubleLoopOnRandomEdges) {
  std::mt19937 rng(20240527);
  const double tolerances[] = {3, 0, -1, 0.5, 1e-9, kInf, 1e300};
  for (int round = 0; round < 400; ++round) {
    std::vector<EdgeObj> edges;
    const int count = 1 + round % 40;
    for (int i = 0; i < count; ++i) edges.push_back(random_edge(rng, i % 2 == 0));
    // Any 35 rounds in a row cover each x tolerance with each of the first five y tolerances, so
    // the infinite one and 1e300 are used for x only.
    const double x_tol = tolerances[round % 7];
    const double y_tol = tolerances[(round / 7) % 5];
    const Intersections result = edges_to_intersections(edges, x_tol, y_tol);
    ASSERT_EQ(result.exceeded, TableBudget::None);
    // The oracle reads result.store and not the input edges, because pair ids refer to positions
    // in the sorted store.
    EXPECT_EQ(pairs_of(result), oracle(result.store, x_tol, y_tol))
        << "round " << round << " x_tol " << x_tol << " y_tol " << y_tol;
    // Every vertex is its pairs' (x0, top), each vertex once, pairs ascending.
    const auto vertices = result.map.vertices();
    for (std::size_t k = 0; k < vertices.size(); ++k) {
      const IntersectionIdx idx = result.map.pairs(vertices[k]);
      for (std::size_t p = 0; p < idx.v.size(); ++p) {
        EXPECT_EQ(result.store.v[idx.v[p]].x0, vertices[k].x);
        EXPECT_EQ(result.store.h[idx.h[p]].top, vertices[k].y);
        if (p > 0) {
          // Strictly ascending order also proves that no pair is listed twice; the same holds for
          // the vertices below.
          EXPECT_LT(std::tie(idx.v[p - 1], idx.h[p - 1]), std::tie(idx.v[p], idx.h[p]));
        }
      }
      if (k > 0) {
        EXPECT_TRUE(std::tie(vertices[k - 1].x, vertices[k - 1].y) <
                    std::tie(vertices[k].x, vertices[k].y));
      }
    }
  }
}

// The edge groups, found without testing pairs, are the chains of the pairs the double loop
// finds, and each group's tests are its pairs.
TEST(IntersectionsTest, GroupsAreTheChainsOfPairs) {
  std::mt19937 rng(36);
  const double tolerances[] = {3, 0, -1, 0.5};
  for (int round = 0; round < 300; ++round) {
    std::vector<EdgeObj> edges;
    const int count = 1 + round % 60;
    for (int i = 0; i < count; ++i) edges.push_back(random_edge(rng, i % 2 == 0));
    const double x_tol = tolerances[round % 4];
    const double y_tol = tolerances[(round / 4) % 4];
    // Only the sorted store is taken from this result. The grouping is then run by hand on it,
    // events first, since group_edges takes them as input.
    const EdgeStore store = edges_to_intersections(edges, x_tol, y_tol).store;
    // Without a usable sweep width there is no sweep to group for, so such rounds are skipped.
    if (!detail::has_sweep_width(store.v, x_tol)) continue;
    const std::vector<detail::Event> events = detail::sorted_events(store, y_tol);
    const detail::EdgeGroups groups = detail::group_edges(store, events, x_tol, y_tol);
    // Vertical edge i is node i, horizontal edge j node nv + j.
    const std::size_t nv = store.v.size();
    // A union-find forest: each node starts as its own root, and two nodes belong together when
    // find gives the same root.
    std::vector<std::size_t> parent(nv + store.h.size());
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    auto find = [&](std::size_t a) {
      while (parent[a] != a) a = parent[a];
      return a;
    };
    const PairSet pairs = oracle(store, x_tol, y_tol);
    // The roots are linked, not the nodes themselves. Relinking a node that already has a parent
    // would cut it off from its earlier chain.
    for (const auto& [i, j] : pairs) parent[find(i)] = find(nv + j);
    auto group_of = [&](std::size_t node) {
      return node < nv ? groups.v_group[node] : groups.h_group[node - nv];
    };
    std::vector<std::uint64_t> tests(groups.tests.size(), 0);
    // Counting under the vertical edge's group is enough, because both edges of a pair must share
    // a group, which the loop below confirms.
    for (const auto& [i, j] : pairs) ++tests[groups.v_group[i]];
    EXPECT_EQ(tests, groups.tests) << "round " << round;
    for (std::size_t a = 0; a < parent.size(); ++a) {
      for (std::size_t b = a + 1; b < parent.size(); ++b) {
        // Equality is checked in both directions, so groups may be neither split nor lumped
        // together. An edge without pairs must have a group of its own, with 0 tests.
        ASSERT_EQ(find(a) == find(b), group_of(a) == group_of(b))
            << "round " << round << " nodes " << a << ", " << b;
      }
    }
  }
}

TEST(IntersectionsTest, WideSpanWithATinyToleranceStaysSmall) {
  // Bucketed by tolerance this span would need 10^300 buckets; the result needs none.
  const std::vector<EdgeObj> edges = {v_line(-1e300, 0, 10), v_line(1e300, 0, 10),
                                      h_line(-1e300, 1e300, 5)};
  const Intersections result = edges_to_intersections(edges, 1e-9, 3);
  // At this size 1e-9 is lost in rounding, so the horizontal edge's ends coincide exactly with the
  // two vertical edges, one vertex at each end.
  EXPECT_EQ(result.map.size(), 2u);
}

TEST(IntersectionsTest, TooManyTestsGiveNoIntersections) {
  const std::vector<double> xs = {0, 10, 20, 30, 40};
  const std::vector<double> ys = {0, 10, 20, 30};
  const std::vector<EdgeObj> edges = testing::grid_lines(xs, ys);
  TableLimits limits;
  limits.max_intersection_tests = 20;  // the grid has 20 crossings
  // The limit is inclusive: 5 x 4 = 20 tests fit into a budget of 20.
  EXPECT_EQ(edges_to_intersections(edges, 3, 3, limits).map.size(), 20u);
  limits.max_intersection_tests = 19;
  const Intersections over = edges_to_intersections(edges, 3, 3, limits);
  EXPECT_EQ(over.exceeded, TableBudget::IntersectionTests);
  // One test too many empties the whole map; the caller doesn't get the first 19 crossings, so
  // exceeded is what tells this from a page without any.
  EXPECT_TRUE(over.map.empty());
}

}  // namespace
}  // namespace kordune::table
