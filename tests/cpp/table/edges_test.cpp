/*
 * Exercises the steps that turn raw edges and words into clean table lines. Merging first snaps
 * nearby parallel edges to a common position, then joins pieces on the same line whose gap is
 * within the join tolerance; filtering selects edges by orientation, type and length. Two further
 * functions derive edges from rows and columns of aligned words, the column one under a test
 * budget. Most results are reduced to spans, so a test compares positions and ends and checks
 * other fields separately.
 */
#include "core/layout/table/edges.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "table/table_test_support.h"

namespace kordune::table {
namespace {

using testing::h_line;
using testing::v_line;

// The defaulted comparison is exact, so expected numbers must match to the last bit, except that
// 0.0 equals -0.0.
struct Span {
  double position, start, end;
  friend bool operator==(const Span&, const Span&) = default;
};

// Each edge as (position across, start, end along).
std::vector<Span> spans(const std::vector<EdgeObj>& edges) {
  std::vector<Span> out;
  for (const EdgeObj& e : edges) {
    // An edge without an orientation would fall into the else branch and be read as vertical, so
    // spans alone can't reveal one.
    if (e.orientation == Orientation::Horizontal) {
      out.push_back({e.top, e.x0, e.x1});
    } else {
      out.push_back({e.x0, e.top, e.bottom});
    }
  }
  return out;
}

TEST(EdgesTest, SnapMovesEachClusterToItsMean) {
  std::vector<EdgeObj> edges = {v_line(10, 0, 50), v_line(12, 0, 50)};
  // The positions 10 and 12 are within 3 of each other and move to their mean, 11. The join then
  // fuses them even with a join tolerance of 0, because their ranges coincide.
  std::vector<EdgeObj> snapped = merge_edges(edges, 3, 3, 0, 0);
  // Both at 11: one line, joined into one edge.
  EXPECT_EQ(spans(snapped), (std::vector<Span>{{11, 0, 50}}));
  // The distance of 2 exceeds a tolerance of 1, so both edges stay where they are.
  snapped = merge_edges(edges, 1, 1, 0, 0);
  EXPECT_EQ(spans(snapped), (std::vector<Span>{{10, 0, 50}, {12, 0, 50}}));

  // Chains spread past the tolerance: 0, 2.5, 5 all move to 2.5.
  edges = {v_line(0, 0, 10), v_line(2.5, 20, 30), v_line(5, 40, 50)};
  // Each neighbour is 2.5 away, within 3, though the outer two are 5 apart. snap_edges only moves
  // edges, so three remain.
  EXPECT_EQ(spans(snap_edges(edges, 3, 0)),
            (std::vector<Span>{{2.5, 0, 10}, {2.5, 20, 30}, {2.5, 40, 50}}));

  // A slanted vertical line moves both ends by the same amount.
  EdgeObj slanted = v_line(10, 0, 10);
  slanted.x1 = 14;
  const std::vector<EdgeObj> moved = snap_edges({slanted, v_line(12, 0, 10)}, 3, 3);
  // The mean of x0 10 and 12 is 11, a shift of +1, which takes x1 from 14 to 15 and keeps the
  // slant.
  EXPECT_EQ(moved[0].x0, 11);
  EXPECT_EQ(moved[0].x1, 15);
}

TEST(EdgesTest, SnapOnlyWithPositiveTolerances) {
  const std::vector<EdgeObj> edges = {h_line(0, 10, 5), h_line(20, 30, 6), v_line(40, 0, 10)};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Snapping would pull the horizontal edges at 5 and 6 together. NaN compares false with every
  // number, so it must leave them alone just as 0 and -1 do.
  for (double tolerance : {0.0, -1.0, nan}) {
    EXPECT_EQ(spans(merge_edges(edges, tolerance, tolerance, 0, 0)),
              (std::vector<Span>{{5, 0, 10}, {6, 20, 30}, {40, 0, 10}}))
        << tolerance;
  }
}

TEST(EdgesTest, JoinAcrossGapsUpToTheTolerance) {
  struct Case {
    const char* name;
    std::vector<EdgeObj> edges;
    std::vector<Span> expected;
  };
  // Snapping is off here, so only edges at exactly the same position can join: 100 and 101 stay
  // apart. Input order doesn't matter, as the first case shows, and a contained edge must not pull
  // the end back from 80 to 20.
  const Case cases[] = {
      {"gap 2 joins", {h_line(52, 80, 100), h_line(0, 50, 100)}, {{100, 0, 80}}},
      {"gap 4 stays", {h_line(0, 50, 100), h_line(54, 80, 100)}, {{100, 0, 50}, {100, 54, 80}}},
      {"contained is absorbed", {h_line(0, 80, 100), h_line(10, 20, 100)}, {{100, 0, 80}}},
      {"vertical", {v_line(5, 0, 10), v_line(5, 12, 20)}, {{5, 0, 20}}},
      {"other line apart",
       {h_line(0, 50, 100), h_line(51, 80, 101)},
       {{100, 0, 50}, {101, 51, 80}}},
  };
  for (const Case& c : cases) {
    const std::vector<EdgeObj> merged = merge_edges(c.edges, 0, 0, 3, 3);
    EXPECT_EQ(spans(merged), c.expected) << c.name;
  }
  const std::vector<EdgeObj> joined =
      merge_edges({h_line(0, 50, 100), h_line(52, 80, 100)}, 0, 0, 3, 3);
  // The width is recomputed from the joined ends, 0 to 80, instead of being kept from the first
  // piece's 50.
  EXPECT_EQ(joined[0].width, 80);
  EXPECT_EQ(joined[0].object_type, "line");
}

TEST(EdgesTest, MergedEdgesComeHorizontalFirstByPositionThenStart) {
  EdgeObj slanted = h_line(0, 10, 0);
  slanted.orientation.reset();
  const std::vector<EdgeObj> edges = {v_line(30, 0, 10), h_line(20, 30, 50), slanted,
                                      v_line(10, 0, 10),  h_line(0, 10, 50),  h_line(0, 10, -0.0),
                                      h_line(20, 30, 0.0)};
  // Seven edges go in and six come out, because the one without an orientation is dropped.
  // Positions -0.0 and 0.0 count as the same line, so the start decides their order; the gap of 10
  // between them is too wide to join.
  const std::vector<EdgeObj> merged = merge_edges(edges, 0, 0, 3, 3);
  EXPECT_EQ(spans(merged), (std::vector<Span>{{0, 0, 10}, {0, 20, 30}, {50, 0, 10}, {50, 20, 30},
                                              {10, 0, 10}, {30, 0, 10}}));
  for (const EdgeObj& e : merged) EXPECT_TRUE(e.orientation.has_value());
}

TEST(EdgesTest, FilterEdges) {
  EdgeObj none = h_line(0, 10, 0);
  none.orientation.reset();
  EdgeObj nan_length = v_line(0, 0, 10);
  nan_length.height = std::numeric_limits<double>::quiet_NaN();
  const std::vector<EdgeObj> edges = {h_line(0, 10, 0), v_line(0, 0, 10, kRectEdge), none,
                                      nan_length, v_line(5, 0, 0.5)};
  // The three are the horizontal edge, the rectangle edge and the one without an orientation,
  // which passes when no orientation is asked for. The 0.5 edge is too short.
  EXPECT_EQ(filter_edges(edges, std::nullopt, std::nullopt, 1).size(), 3u);
  EXPECT_EQ(filter_edges(edges, Orientation::Vertical, std::nullopt, 1).size(), 1u);
  // Only the 0.5 edge is left: a NaN length fails even a minimum of 0.
  EXPECT_EQ(filter_edges(edges, Orientation::Vertical, kLineEdge, 0).size(), 1u);
  EXPECT_EQ(filter_edges(edges, std::nullopt, kRectEdge, 0).size(), 1u);
}

WordObj word(double x0, double top, double x1, double bottom) {
  WordObj w;
  w.x0 = x0, w.top = top, w.x1 = x1, w.bottom = bottom;
  w.width = x1 - x0, w.height = bottom - top;
  return w;
}

TEST(EdgesTest, WordsToEdgesH) {
  std::vector<WordObj> words;
  for (double top : {10.0, 30.0, 50.0}) {
    words.push_back(word(5, top, 60, top + 8));
    words.push_back(word(100, top, 200, top + 8));
  }
  const std::vector<EdgeObj> edges = words_to_edges_h(words, 1);
  // Each row gives an edge at its top and one at its bottom, top + 8, running from the leftmost
  // x0, 5, to the rightmost x1, 200.
  EXPECT_EQ(spans(edges), (std::vector<Span>{{10, 5, 200}, {18, 5, 200}, {30, 5, 200},
                                             {38, 5, 200}, {50, 5, 200}, {58, 5, 200}}));
  EXPECT_EQ(edges[0].object_type, "word_edge");
  EXPECT_EQ(edges[0].width, 195);
  // Each row holds two words, below the required three.
  EXPECT_TRUE(words_to_edges_h(words, 3).empty());
}

TEST(EdgesTest, WordsToEdgesV) {
  std::vector<WordObj> words;
  // A left-aligned column at x0 10 and a right-aligned one ending at x1 200.
  for (int row = 0; row < 4; ++row) {
    const double top = 10.0 + 20 * row;
    words.push_back(word(10, top, 40.0 + 7 * row, top + 8));
    words.push_back(word(150.0 - 9 * row, top, 200, top + 8));
  }
  const std::vector<EdgeObj> edges = words_to_edges_v(words, 3);
  // The x0 cluster of the left column and the x1 cluster of the right one win; the centre and
  // other clusters overlap them. Edges at each kept box's x0, then at the largest x1.
  EXPECT_EQ(spans(edges), (std::vector<Span>{{10, 10, 78}, {123, 10, 78}, {200, 10, 78}}));
  EXPECT_EQ(edges[0].height, 68);
  EXPECT_TRUE(words_to_edges_v(words, 5).empty());

  // Keeping the second column compares it with the first: one test over a budget of none.
  TableLimits limits;
  limits.column_tests_floor = 0;
  limits.column_tests_per_word = 0;
  TableBudget exceeded = TableBudget::None;
  // Going over the budget discards the whole result, not just the column under test.
  EXPECT_TRUE(words_to_edges_v(words, 3, limits, &exceeded).empty());
  EXPECT_EQ(exceeded, TableBudget::WordColumns);
  limits.column_tests_floor = 1;  // the one comparison of the second column with the first
  exceeded = TableBudget::None;
  EXPECT_EQ(words_to_edges_v(words, 3, limits, &exceeded).size(), 3u);
  EXPECT_EQ(exceeded, TableBudget::None);
}

}  // namespace
}  // namespace kordune::table
