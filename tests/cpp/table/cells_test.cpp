/*
 * Checks the path from ruled lines to tables: edges give intersections, intersections give cells,
 * and cells that share corners give tables. cells_of runs the first two steps, and cells_to_tables
 * is tested on its output and on hand-written boxes. Other tests set the limits on candidate
 * tests, which must stop costly groups without losing cells elsewhere. At the end a plain
 * exhaustive search, oracle_cells, serves as the reference for random edges.
 */
#include "core/layout/table/cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <set>
#include <vector>

#include "table/table_test_support.h"

namespace kordune::table {
namespace {

using testing::h_line;
using testing::v_line;

// Uses one tolerance for both axes. The map refers to edges by their ids in the store, so the two
// must come from the same call.
std::vector<BBox> cells_of(const std::vector<EdgeObj>& edges, double tolerance = 3) {
  const Intersections found = edges_to_intersections(edges, tolerance, tolerance);
  return intersections_to_cells(found.store, found.map);
}

std::vector<EdgeObj> grid(std::vector<double> xs, std::vector<double> ys) {
  return testing::grid_lines(xs, ys);
}

TEST(CellsTest, GridGivesOneTableInSearchOrder) {
  const std::vector<BBox> cells = cells_of(grid({0, 10, 20}, {0, 10, 20}));
  // Cells follow their top-left point in (x, y) order: down the left column first, then down the
  // right one.
  EXPECT_EQ(cells, (std::vector<BBox>{{0, 0, 10, 10}, {0, 10, 10, 20}, {10, 0, 20, 10},
                                      {10, 10, 20, 20}}));
  const std::vector<Table> tables = cells_to_tables(cells);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].cells, cells);
  EXPECT_EQ(tables[0].bbox(), (BBox{0, 0, 20, 20}));
}

TEST(CellsTest, SingleRectangleIsNoTable) {
  const std::vector<BBox> cells = cells_of(grid({0, 10}, {0, 10}));
  EXPECT_EQ(cells.size(), 1u);
  // A group needs more than one cell to count as a table, so a lone box is dropped here although
  // it is a valid cell.
  EXPECT_TRUE(cells_to_tables(cells).empty());
  EXPECT_TRUE(cells_of({}).empty());
}

TEST(CellsTest, MissingInnerLineGivesASpanningCell) {
  // The middle horizontal line stops short of the right column.
  std::vector<EdgeObj> edges = grid({0, 10, 20}, {0, 20});
  edges.push_back(h_line(0, 10, 10));
  // From (10, 0) the nearest point below is (10, 10), but no corner exists at (20, 10) to close
  // that cell. The search goes on to (10, 20), finds (20, 20) and gives the cell 20 high.
  const std::vector<BBox> cells = cells_of(edges);
  EXPECT_EQ(cells, (std::vector<BBox>{{0, 0, 10, 10}, {0, 10, 10, 20}, {10, 0, 20, 20}}));
}

TEST(CellsTest, TablesJoinOnlyThroughSharedCornerPoints) {
  // Two 2x1 grids side by side whose outlines touch along x = 20 but with offset rows.
  std::vector<BBox> apart = {{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 5, 30, 15}, {30, 5, 40, 15}};
  // On x = 20 the left grid has corners at y 0 and 10, the right one at 5 and 15. The sides
  // overlap, but no corner point is common. In the second set both have (20, 10).
  std::vector<Table> tables = cells_to_tables(apart);
  ASSERT_EQ(tables.size(), 2u);
  EXPECT_EQ(tables[0].cells.front(), (BBox{0, 0, 10, 10}));
  // One shared corner point joins them.
  std::vector<BBox> corner = {{0, 0, 10, 10}, {10, 0, 20, 10}, {20, 10, 30, 20}, {30, 10, 40, 20}};
  EXPECT_EQ(cells_to_tables(corner).size(), 1u);
}

TEST(CellsTest, TablesOrderedByTopThenLeftAndListedBreadthFirst) {
  std::vector<BBox> cells = {{50, 30, 60, 40}, {60, 30, 70, 40},   // lower table
                             {80, 0, 90, 10},  {90, 0, 100, 10},   // right top table
                             {0, 0, 10, 10},   {0, 10, 10, 20},  {10, 0, 20, 10}};  // left top
  // The input names the lower table first, so the expected order can only come from sorting: top 0
  // at x 0, top 0 at x 80, then top 30.
  const std::vector<Table> tables = cells_to_tables(cells);
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].cells,
            (std::vector<BBox>{{0, 0, 10, 10}, {0, 10, 10, 20}, {10, 0, 20, 10}}));
  EXPECT_EQ(tables[1].cells.front(), (BBox{80, 0, 90, 10}));
  EXPECT_EQ(tables[2].cells.front(), (BBox{50, 30, 60, 40}));
}

TEST(CellsTest, CellsSharingOneCornerJoinBreadthFirst) {
  const std::vector<BBox> cells = {
      {0, 0, 10, 10}, {5, 5, 10, 10}, {10, 10, 20, 20}, {5, 5, 6, 6}, {40, 40, 50, 50}};
  // The first three boxes meet at (10, 10). The small box at (5, 5) touches only the second one,
  // so it joins through it, and the box at 40 shares no corner and drops out as a single cell.
  const std::vector<Table> tables = cells_to_tables(cells);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].cells,
            (std::vector<BBox>{{0, 0, 10, 10}, {5, 5, 10, 10}, {10, 10, 20, 20}, {5, 5, 6, 6}}));
}

TEST(CellsTest, TooManyCandidateTestsGiveNoCells) {
  const std::vector<EdgeObj> edges = grid({0, 10, 20}, {0, 10, 20});
  const Intersections found = edges_to_intersections(edges, 3, 3);
  TableLimits limits;
  // With both limits at 0 no candidate may be tested, so the result is empty and the flag names
  // the budget that ran out.
  limits.cell_tests_floor = 0;
  limits.cell_tests_per_point = 0;
  TableBudget exceeded = TableBudget::None;
  EXPECT_TRUE(intersections_to_cells(found.store, found.map, limits, &exceeded).empty());
  EXPECT_EQ(exceeded, TableBudget::CellTests);
  // The allowance is 9 tests and the grid uses 8, so the same edges now pass.
  limits.cell_tests_per_point = 1;  // 9 points; the grid needs 2 tests for each of its 4 cells
  // Reset before the second call, so that the check below speaks of that call alone.
  exceeded = TableBudget::None;
  EXPECT_EQ(intersections_to_cells(found.store, found.map, limits, &exceeded).size(), 4u);
  EXPECT_EQ(exceeded, TableBudget::None);
}

TEST(CellsTest, GroupOverItsAllowanceLeavesTheOtherCellsInPlace) {
  // A grid, and below it a "comb" (a rule at x = 5 crossing rules that end in short ticks)
  // whose points fall between the grid's in (x, y) order. The comb tries 2 candidates per
  // point below each of its points and closes none.
  std::vector<EdgeObj> edges = grid({0, 10, 20}, {0, 10, 20});
  const std::vector<BBox> alone = cells_of(edges);
  ASSERT_EQ(alone.size(), 4u);
  // Runs from y 100 to 680, the height of the last of the 30 rules.
  edges.push_back(v_line(5, 100, 100 + 20 * 29));
  for (int j = 0; j < 30; ++j) {
    edges.push_back(h_line(5, 205, 100 + 20 * j));
    // Each tick is 4 high while the rules are 20 apart, so no vertical edge joins two points at x
    // = 205 and no cell can close.
    edges.push_back(v_line(205, 98 + 20 * j, 102 + 20 * j));
  }
  const Intersections found = edges_to_intersections(edges, 3, 3);
  TableLimits limits;
  limits.cell_tests_floor = 0;
  // The 30 points at x = 5 have 435 pairs of a point and one below it, which makes 870 tests
  // against 120 allowed. The grid needs 8 of its 18, so its four cells must survive although the
  // flag is set.
  limits.cell_tests_per_point = 2;  // 18 for the grid's 9 points, 120 for the comb's 60
  TableBudget exceeded = TableBudget::None;
  EXPECT_EQ(intersections_to_cells(found.store, found.map, limits, &exceeded), alone);
  EXPECT_EQ(exceeded, TableBudget::CellTests);
  exceeded = TableBudget::None;
  // The default limits let the comb finish its search; it adds no cells, so the result is the same
  // without the flag.
  EXPECT_EQ(intersections_to_cells(found.store, found.map, TableLimits{}, &exceeded), alone);
  EXPECT_EQ(exceeded, TableBudget::None);
}

// Try every candidate: for each point, every point below it on one of its vertical edges
// (nearest first) and every point right of it on one of its horizontal edges (nearest first),
// until the opposite corner exists and is joined to both by edges.
std::vector<BBox> oracle_cells(const EdgeStore& store, const IntersectionMap& map) {
  using Key = std::array<std::uint64_t, 4>;
  // Edges are identified by the bits of their coordinates, so two edges with equal coordinates
  // count as one when points are compared.
  auto key = [](const EdgeObj& e) {
    return Key{std::bit_cast<std::uint64_t>(e.x0), std::bit_cast<std::uint64_t>(e.top),
               std::bit_cast<std::uint64_t>(e.x1), std::bit_cast<std::uint64_t>(e.bottom)};
  };
  const auto points = map.vertices();
  const std::size_t n = points.size();
  std::vector<std::set<Key>> vkeys(n), hkeys(n);
  for (std::size_t p = 0; p < n; ++p) {
    const IntersectionIdx idx = map.pairs(points[p]);
    for (VEdgeId v : idx.v) vkeys[p].insert(key(store.v[v]));
    for (HEdgeId h : idx.h) hkeys[p].insert(key(store.h[h]));
  }
  auto share = [](const std::set<Key>& a, const std::set<Key>& b) {
    return std::any_of(a.begin(), a.end(), [&](const Key& k) { return b.count(k) > 0; });
  };
  // Points must lie on one line and also share an edge along it; a gap between two collinear edges
  // keeps them apart.
  auto connects = [&](std::size_t p, std::size_t q) {
    if (points[p].x == points[q].x) return share(vkeys[p], vkeys[q]);
    if (points[p].y == points[q].y) return share(hkeys[p], hkeys[q]);
    return false;
  };
  std::vector<BBox> cells;
  for (std::size_t p = 0; p < n; ++p) {
    std::vector<std::size_t> below, right;
    for (std::size_t q = 0; q < n; ++q) {
      // The strict comparison keeps a point from being its own neighbour.
      if (points[q].x == points[p].x && points[q].y > points[p].y && share(vkeys[p], vkeys[q])) {
        below.push_back(q);
      }
      if (points[q].y == points[p].y && points[q].x > points[p].x && share(hkeys[p], hkeys[q])) {
        right.push_back(q);
      }
    }
    // Sorted so that the nearest point is tried first; the first pair that closes gives the
    // smallest cell on those terms.
    std::sort(below.begin(), below.end(),
              [&](auto a, auto b) { return points[a].y < points[b].y; });
    std::sort(right.begin(), right.end(),
              [&](auto a, auto b) { return points[a].x < points[b].x; });
    // Each point is the top-left corner of one cell at most, so a hit ends all three loops.
    bool found = false;
    for (std::size_t b : below) {
      for (std::size_t r : right) {
        for (std::size_t c = 0; c < n && !found; ++c) {
          // The opposite corner takes its x from the right point and its y from the point below,
          // and must be joined to both.
          if (points[c].x == points[r].x && points[c].y == points[b].y && connects(c, r) &&
              connects(c, b)) {
            cells.push_back({points[p].x, points[p].y, points[r].x, points[b].y});
            found = true;
          }
        }
        if (found) break;
      }
      if (found) break;
    }
  }
  return cells;
}

TEST(CellsTest, MatchesTryingEveryCandidateOnRandomEdges) {
  // The fixed seed makes a failing round repeatable with the same standard library.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> slot(0, 5);
  std::uniform_int_distribution<int> wobble(0, 9);
  for (int round = 0; round < 300; ++round) {
    std::vector<EdgeObj> edges;
    const int count = 4 + round % 24;
    for (int i = 0; i < count; ++i) {
      // Lines lie on multiples of 10 up to 50, which makes crossings and shared points frequent.
      // About one in ten is moved by 1, near enough to meet others at tolerance 1.5 but not at 0.
      const double at = 10.0 * slot(rng) + (wobble(rng) == 0 ? 1.0 : 0.0);
      double a = 10.0 * slot(rng), b = 10.0 * slot(rng);
      if (a > b) std::swap(a, b);
      if (wobble(rng) == 0) b = a;  // zero length
      edges.push_back(i % 2 == 0 ? v_line(at, a, b) : h_line(a, b, at));
    }
    // Rounds take the tolerances 0, 1.5 and -0.5 in turn, so edges that must overlap to meet are
    // covered as well.
    const double tolerance = round % 3 == 0 ? 0.0 : (round % 3 == 1 ? 1.5 : -0.5);
    const Intersections found = edges_to_intersections(edges, tolerance, tolerance);
    // The vectors are compared as they stand, so the order of the cells must match too.
    EXPECT_EQ(intersections_to_cells(found.store, found.map), oracle_cells(found.store, found.map))
        << "round " << round;
  }
}

}  // namespace
}  // namespace kordune::table
