/*
 * Checks table extraction from start to finish: characters and ruling edges placed at known
 * coordinates go in, and the rows of cell text that come out are compared with expected grids.
 * Typically a test fills a Page, picks strategies and tolerances through TableSettings and calls
 * run(), while a few ask TableFinder for its edges to see what survives filtering before cells are
 * built. The later tests pass TableLimits and a TableBudget out-parameter to show that work over a
 * budget drops the group or table responsible and reports which budget ran out. Cell texts encode
 * their row and column, so a misplaced or merged cell shows up directly in the comparison.
 */
#include "core/layout/table/table_finder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "table/table_test_support.h"

namespace kordune::table {
namespace {

using testing::add_text;
using testing::h_line;
using testing::TestArena;
using testing::v_line;

using Row = std::vector<std::optional<std::string>>;
using Rows = TableRows;
// An absent slot, where no cell of the table starts at that row and column. It differs from a cell
// that exists but holds no characters, which reads as an empty string.
const std::optional<std::string> kNone;

// Four lines each way give 3 x 3 cells, 100 wide and 20 high. A label starts 5 units inside its
// cell and is 20 wide and 10 high, so r0c0 covers 105..125 by 105..115 and stays clear of every
// line, even when a test shifts lines by 2.
const std::vector<double> kXs = {100, 200, 300, 400};
const std::vector<double> kYs = {100, 120, 140, 160};

// Only page_bbox follows the argument; the mediabox stays at 600 x 800. Tests use page_bbox to set
// the extent of explicit coordinate lines and the area that force_crop compares tables with.
PageGeometry page_geometry(BBox page = {0, 0, 600, 800}) {
  PageGeometry geometry;
  geometry.page_bbox = page;
  geometry.mediabox = Rect{0, 0, 600, 800};
  return geometry;
}

// The characters hold string ids issued by this arena, so they must be extracted with the same
// arena. Edges carry no ids and can be copied freely between pages.
struct Page {
  TestArena arena;
  std::vector<CharObj> chars;
  std::vector<EdgeObj> edges;
};

// "r<i>c<j>" written inside each cell of the grid whose lines are at xs and ys.
void add_cell_texts(Page& page, const std::vector<double>& xs, const std::vector<double>& ys) {
  // Comparing i + 1 with the size, rather than i with size - 1, keeps an empty list from wrapping
  // the unsigned subtraction. Four lines give the indexes 0, 1 and 2, one for each gap between
  // lines.
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    for (std::size_t j = 0; j + 1 < xs.size(); ++j) {
      add_text(page.arena, page.chars, "r" + std::to_string(i) + "c" + std::to_string(j),
               xs[j] + 5, ys[i] + 5, 5, 10);
    }
  }
}

// The label format must stay identical to the one in add_cell_texts, since tests compare the two
// directly. The arguments count cells, not lines: kXs and kYs correspond to grid_rows(3, 3).
Rows grid_rows(std::size_t rows, std::size_t columns) {
  Rows out;
  for (std::size_t i = 0; i < rows; ++i) {
    Row& row = out.emplace_back();
    for (std::size_t j = 0; j < columns; ++j) {
      row.push_back("r" + std::to_string(i) + "c" + std::to_string(j));
    }
  }
  return out;
}

// Runs without explicit limits or a budget report, so the default limits apply. Tests that need
// either call extract_tables_from_objects themselves.
std::vector<TableRows> run(Page& page, const TableSettings& settings,
                           const PageGeometry& geometry = page_geometry()) {
  return extract_tables_from_objects(page.chars, page.edges, geometry, settings, page.arena);
}

// The names are stored as given, without validation, which lets tests pass unknown names such as
// "Lines" or "text " and observe that they match no strategy.
TableSettings with_strategies(const std::string& vertical, const std::string& horizontal) {
  TableSettings settings;
  settings.vertical_strategy = vertical;
  settings.horizontal_strategy = horizontal;
  return settings;
}

TEST(TableFinderTest, GridOfSingleLines) {
  Page page;
  page.edges = testing::grid_lines(kXs, kYs);
  add_cell_texts(page, kXs, kYs);
  // The grid is made of plain line edges, which both strategies accept, so they must agree here.
  // The next test uses rectangle edges, where they differ.
  for (const char* strategy : {"lines", "lines_strict"}) {
    EXPECT_EQ(run(page, with_strategies(strategy, strategy)),
              std::vector<TableRows>{grid_rows(3, 3)})
        << strategy;
  }
}

TEST(TableFinderTest, GridOfOneRectanglePerCell) {
  Page page;
  TableSettings strict = with_strategies("lines_strict", "lines_strict");
  for (std::size_t i = 0; i + 1 < kYs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < kXs.size(); ++j) {
      const BBox cell{kXs[j], kYs[i], kXs[j + 1], kYs[i + 1]};
      for (const EdgeObj& edge : rect_to_edges(cell)) page.edges.push_back(edge);
      // Each rectangle goes into both lists because a list takes only the sides of its own
      // direction: the vertical list takes left and right, the horizontal one top and bottom.
      // Neighbouring cells repeat their shared side, and the duplicates must merge for a 3 x 3
      // result.
      strict.explicit_vertical_lines.push_back({ExplicitLine::Rect{cell}});
      strict.explicit_horizontal_lines.push_back({ExplicitLine::Rect{cell}});
    }
  }
  add_cell_texts(page, kXs, kYs);
  EXPECT_EQ(run(page, TableSettings{}), std::vector<TableRows>{grid_rows(3, 3)});
  // The page has only rectangle edges, which "lines_strict" ignores, so nothing is found. The same
  // strategy succeeds below because explicit rectangles are added regardless of the strategy.
  EXPECT_TRUE(run(page, with_strategies("lines_strict", "lines_strict")).empty());
  EXPECT_EQ(run(page, strict), std::vector<TableRows>{grid_rows(3, 3)});
}

TEST(TableFinderTest, MergedAndRowSpanningCells) {
  Page page;
  // Row 0 has no line between columns 0 and 1; column 2 has no line between rows 1 and 2.
  page.edges = {v_line(100, 100, 160), v_line(200, 120, 160), v_line(300, 100, 160),
                v_line(400, 100, 160), h_line(100, 400, 100), h_line(100, 400, 120),
                h_line(100, 300, 140), h_line(100, 400, 160)};
  add_cell_texts(page, kXs, kYs);
  // The merged cell spans 100..300, so its two labels are read as one line, with a space for the
  // gap from 125 to 205; no cell starts at x 200, hence the absent slot. The tall cell belongs to
  // the upper of its two rows and reads its labels as two lines, leaving the slot below absent.
  Rows expected = {Row{"r0c0 r0c1", kNone, "r0c2"}, Row{"r1c0", "r1c1", "r1c2\nr2c2"},
                   Row{"r2c0", "r2c1", kNone}};
  EXPECT_EQ(run(page, TableSettings{}), std::vector<TableRows>{expected});
}

TEST(TableFinderTest, TextStrategyOnUnruledColumns) {
  Page page;
  const double xs[] = {50, 150, 250};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) {
      add_text(page.arena, page.chars, "w" + std::to_string(row) + std::to_string(column),
               xs[column], 100 + 20.0 * row);
    }
  }
  const TableSettings text = with_strategies("text", "text");
  const std::vector<TableRows> tables = run(page, text);
  ASSERT_EQ(tables.size(), 1u);
  // Word edges at each row's top and bottom, and at each column's left plus the right end.
  ASSERT_EQ(tables[0].size(), 7u);
  EXPECT_EQ(tables[0][0], (Row{"w00", "w01", "w02"}));
  // Words 10 high at 20-unit steps give horizontal lines at 100, 110, 120 and so on to 170: eight
  // lines, seven rows. Odd rows are the gaps between words, whose cells exist but are empty, so
  // they hold empty strings, not absent slots. Row 6, from 160 to 170, holds the last words.
  EXPECT_EQ(tables[0][1], (Row{"", "", ""}));
  EXPECT_EQ(tables[0][6], (Row{"w30", "w31", "w32"}));

  // With four words in a column and a minimum of five, no vertical edges are produced, and
  // horizontal edges alone enclose no cell.
  TableSettings few = text;
  few.min_words_vertical = 5;  // columns hold four words
  EXPECT_TRUE(run(page, few).empty());
}

TEST(TableFinderTest, TextColumnsWithRuledRows) {
  Page page;
  const double xs[] = {50, 150, 250};
  // Three rows put three words in each column, exactly the default min_words_vertical. One row
  // fewer would leave the "text" strategy without columns.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      add_text(page.arena, page.chars, std::to_string(row) + std::to_string(column), xs[column],
               102 + 20.0 * row, 5, 14);
    }
  }
  // The word columns span 102..156; with the y tolerance of 3 they reach lines at 100 and 158.
  for (double y : {100.0, 120.0, 140.0, 158.0}) page.edges.push_back(h_line(40, 300, y));
  const std::vector<TableRows> tables = run(page, with_strategies("text", "lines"));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0], (Rows{Row{"00", "01", "02"}, Row{"10", "11", "12"}, Row{"20", "21", "22"}}));
}

TEST(TableFinderTest, TwoGridsApartOrSharingACorner) {
  Page page;
  page.edges = testing::grid_lines(std::vector<double>{100, 150, 200},
                                   std::vector<double>{100, 120, 140});
  for (const EdgeObj& edge : testing::grid_lines(std::vector<double>{300, 350, 400},
                                                 std::vector<double>{300, 320, 340})) {
    page.edges.push_back(edge);
  }
  EXPECT_EQ(run(page, TableSettings{}).size(), 2u);
  // Moved so that its top-left corner is the first grid's bottom-right one.
  page.edges = testing::grid_lines(std::vector<double>{100, 150, 200},
                                   std::vector<double>{100, 120, 140});
  for (const EdgeObj& edge : testing::grid_lines(std::vector<double>{200, 250, 300},
                                                 std::vector<double>{140, 160, 180})) {
    page.edges.push_back(edge);
  }
  // Cells belong to one table when they share a corner point, so the single common point (200,
  // 140) is enough to join the grids. The result covers both along the diagonal, 4 x 4 slots,
  // although only eight cells exist.
  const std::vector<TableRows> joined = run(page, TableSettings{});
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].size(), 4u);     // rows at 100, 120, 140, 160
  EXPECT_EQ(joined[0][0].size(), 4u);  // columns at 100, 150, 200, 250
}

TEST(TableFinderTest, SnapAndJoinTolerances) {
  Page page;
  // Vertical lines drawn 2 units off in the lower row, horizontal lines broken by 2-unit gaps.
  for (double x : kXs) {
    page.edges.push_back(v_line(x, 100, 120));
    page.edges.push_back(v_line(x + 2, 120, 140));
  }
  for (double y : {100.0, 120.0, 140.0}) {
    page.edges.push_back(h_line(100, 249, y));
    page.edges.push_back(h_line(251, 402, y));
  }
  add_cell_texts(page, kXs, std::vector<double>{100, 120, 140});
  // The default tolerances of 3 exceed both the 2-unit offset and the 2-unit gap, so the shifted
  // verticals become one line each and the broken horizontals become whole.
  EXPECT_EQ(run(page, TableSettings{}), std::vector<TableRows>{grid_rows(2, 3)});

  // An offset of 2 exceeds a snap tolerance of 1, so upper cells have corners at x and lower cells
  // at x + 2. They share no corner and therefore split into two one-row tables. The horizontal
  // gaps still close, since join_x_tolerance keeps its default.
  TableSettings tight;
  tight.snap_x_tolerance = 1;  // the offset rows keep their own columns: a table each
  tight.intersection_x_tolerance = 1;
  tight.intersection_y_tolerance = 1;
  EXPECT_EQ(run(page, tight), (std::vector<TableRows>{{Row{"r0c0", "r0c1", "r0c2"}},
                                                      {Row{"r1c0", "r1c1", "r1c2"}}}));
  // A top or bottom side of the middle column would have to cross the gap from 249 to 251, which
  // no single horizontal edge does. The left pieces still close the first column and the right
  // pieces the third, and the two share no corner, so each becomes its own table of two rows.
  TableSettings unjoined;
  unjoined.join_x_tolerance = 1;  // the gaps stay open: the middle column has no cells
  unjoined.intersection_x_tolerance = 0.5;
  EXPECT_EQ(run(page, unjoined), (std::vector<TableRows>{{Row{"r0c0"}, Row{"r1c0"}},
                                                         {Row{"r0c2"}, Row{"r1c2"}}}));
}

TEST(TableFinderTest, ForceCropKeepsTablesOverlappingThePageArea) {
  Page page;
  page.edges = testing::grid_lines(std::vector<double>{100, 150, 200},
                                   std::vector<double>{100, 120, 140});
  for (const EdgeObj& edge : testing::grid_lines(std::vector<double>{300, 350, 400},
                                                 std::vector<double>{300, 320, 340})) {
    page.edges.push_back(edge);
  }
  // The page ends at x 300, where the second grid begins, so their overlap has zero width. Without
  // force_crop the page box removes no table; with it, a table that merely touches the box is
  // dropped.
  PageGeometry geometry = page_geometry(BBox{0, 0, 300, 800});  // touches the second grid
  EXPECT_EQ(run(page, TableSettings{}, geometry).size(), 2u);
  geometry.force_crop = true;
  const std::vector<TableRows> kept = run(page, TableSettings{}, geometry);
  ASSERT_EQ(kept.size(), 1u);
  geometry.page_bbox = BBox{0, 0, 301, 800};  // overlaps it by a sliver: kept whole
  const std::vector<TableRows> both = run(page, TableSettings{}, geometry);
  ASSERT_EQ(both.size(), 2u);
  // Only one unit of this grid lies inside the page box, yet both of its columns are present:
  // cropping selects whole tables and does not trim their cells.
  EXPECT_EQ(both[1][0].size(), 2u);
}

TEST(TableFinderTest, LayoutModeCell) {
  Page page;
  page.edges = testing::grid_lines(std::vector<double>{0, 72.5, 145}, std::vector<double>{0, 39});
  add_text(page.arena, page.chars, "ab", 0, 0);
  TableSettings settings;
  settings.text_settings.layout = true;
  const std::vector<TableRows> tables = run(page, settings);
  ASSERT_EQ(tables.size(), 1u);
  // In layout mode the text is padded to a fixed width: the 72.5-wide cell gives ten characters a
  // line, "ab" plus eight spaces, and a blank line follows. A cell without characters stays an
  // empty string and is not padded.
  EXPECT_EQ(tables[0], (Rows{Row{"ab        \n          ", ""}}));
}

TEST(TableFinderTest, RightToLeftCell) {
  Page page;
  page.edges =
      testing::grid_lines(std::vector<double>{100, 200, 300}, std::vector<double>{100, 120});
  add_text(page.arena, page.chars, "\u05D0\u05D1", 110, 105);
  add_text(page.arena, page.chars, "\u05D2\u05D3", 140, 105);
  add_text(page.arena, page.chars, "ok", 210, 105);
  const std::vector<TableRows> tables = run(page, TableSettings{});
  ASSERT_EQ(tables.size(), 1u);
  // The Hebrew letters were placed left to right as U+05D0, U+05D1, a gap, U+05D2, U+05D3. Read
  // from the right, that gives U+05D3 first and U+05D0 last, with the space still between the
  // words. The Latin cell in the same row keeps its left-to-right order, so direction is not
  // settled for the whole table.
  EXPECT_EQ(tables[0], (Rows{Row{"\u05D3\u05D2 \u05D1\u05D0", "ok"}}));
}

TEST(TableFinderTest, DiagonalLinesAcrossATable) {
  Page page;
  page.edges = testing::grid_lines(kXs, kYs);
  add_cell_texts(page, kXs, kYs);
  // A drawn line from a cell's top-left to its bottom-right corner is a vertical edge whose box
  // spans both ends; it lies on the cell's left side. A slanted curve segment has no orientation.
  page.edges.push_back(EdgeObj{100, 200, 100, 120, 100, 20, Orientation::Vertical, kLineEdge});
  page.edges.push_back(EdgeObj{100, 400, 100, 160, 300, 60, std::nullopt, kCurveEdge});
  EXPECT_EQ(run(page, TableSettings{}), std::vector<TableRows>{grid_rows(3, 3)});
}

TEST(TableFinderTest, ExplicitLines) {
  TestArena arena;
  TableSettings settings = with_strategies("none", "none");
  EdgeObj slanted = h_line(0, 10, 5, kExplicitEdge);
  slanted.orientation.reset();
  // Only vertical pieces may come from this list. The horizontal edge and the one without
  // orientation are discarded, and the curve contributes its segment from (10, 10) to (10, 50) but
  // not the one along y 50. The coordinate has no extent of its own and takes the page's, 0 to
  // 800.
  settings.explicit_vertical_lines = {{ExplicitLine::Coord{100}},
                                      {ExplicitLine::Edge{h_line(0, 50, 7, kExplicitEdge)}},
                                      {ExplicitLine::Edge{slanted}},
                                      {ExplicitLine::Curve{{{10, 10}, {10, 50}, {40, 50}}}}};
  settings.explicit_horizontal_lines = {{ExplicitLine::Rect{BBox{20, 30, 60, 90}}}};
  const TableFinder finder = TableFinder::from_objects(
      {}, {h_line(0, 600, 400)}, page_geometry(), settings, arena);
  const std::vector<EdgeObj> edges = finder.get_edges();
  // Horizontal first: the rectangle's top and bottom; then the coordinate and the curve's
  // vertical segment. The collected line is no strategy edge.
  ASSERT_EQ(edges.size(), 4u);
  EXPECT_EQ(edges[0].top, 30);
  EXPECT_EQ(edges[1].top, 90);
  // The curve segment at x 10 precedes the coordinate line at x 100, although the coordinate was
  // listed first, so these checks depend on position and not on insertion order.
  EXPECT_EQ(edges[2].x0, 10);
  EXPECT_EQ(edges[2].object_type, "curve_edge");
  EXPECT_EQ(edges[3].x0, 100);
  EXPECT_EQ(edges[3].top, 0);
  EXPECT_EQ(edges[3].bottom, 800);
  EXPECT_EQ(edges[3].height, 800);
  EXPECT_EQ(edges[3].object_type, "explicit_edge");
}

TEST(TableFinderTest, PrefilterAppliesOnlyToCollectedEdges) {
  TestArena arena;
  TableSettings settings;
  // Both edges are 0.5 long. That is under the default prefilter length of 1.0, which removes the
  // collected edge, but over the final minimum of 0.4, so the explicit edge, exempt from the
  // prefilter, remains.
  settings.edge_min_length = 0.4;
  settings.explicit_vertical_lines = {{ExplicitLine::Edge{v_line(50, 0, 0.5, kExplicitEdge)}}};
  const TableFinder finder =
      TableFinder::from_objects({}, {v_line(10, 0, 0.5)}, page_geometry(), settings, arena);
  const std::vector<EdgeObj> edges = finder.get_edges();
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].x0, 50);
  settings.edge_min_length = 3;  // neither survives the final filter unless joined
  EXPECT_TRUE(TableFinder::from_objects({}, {v_line(10, 0, 0.5)}, page_geometry(), settings, arena)
                  .get_edges()
                  .empty());
}

TEST(TableFinderTest, UnknownStrategyGivesNoStrategyEdges) {
  Page page;
  page.edges = testing::grid_lines(kXs, kYs);
  add_cell_texts(page, kXs, kYs);
  EXPECT_TRUE(run(page, with_strategies("Lines", "")).empty());
  // Explicit lines of the same grid still find it.
  TableSettings settings = with_strategies("Lines", "text ");
  for (double x : kXs) settings.explicit_vertical_lines.push_back({ExplicitLine::Coord{x}});
  for (double y : kYs) {
    // These edges carry the ordinary line type, yet count because they come from the explicit
    // list; the unknown strategy names have no say in it.
    settings.explicit_horizontal_lines.push_back({ExplicitLine::Edge{h_line(100, 400, y)}});
  }
  // A coordinate line takes its extent from the page box, so a box from 100 to 160 makes the
  // verticals exactly as tall as the grid.
  EXPECT_EQ(run(page, settings, page_geometry(BBox{0, 100, 600, 160})),
            std::vector<TableRows>{grid_rows(3, 3)});
}

TEST(TableFinderTest, PagesOverABudgetGiveNoTables) {
  Page page;
  std::vector<double> xs, ys;
  for (int k = 0; k <= 40; ++k) xs.push_back(10.0 * k), ys.push_back(10.0 * k);
  page.edges = testing::grid_lines(xs, ys);
  TableLimits limits;
  TableBudget exceeded = TableBudget::None;
  EXPECT_EQ(extract_tables_from_objects(page.chars, page.edges, page_geometry(), TableSettings{},
                                        page.arena, limits, &exceeded)
                .size(),
            1u);
  EXPECT_EQ(exceeded, TableBudget::None);
  limits.max_intersection_tests = 1000;  // the grid has 1681 crossings
  EXPECT_TRUE(extract_tables_from_objects(page.chars, page.edges, page_geometry(), TableSettings{},
                                          page.arena, limits, &exceeded)
                  .empty());
  EXPECT_EQ(exceeded, TableBudget::IntersectionTests);

  // Word columns of the "text" strategy over their budget.
  Page words;
  // Each column holds four words, enough for the default minimum of three, so the first call
  // below, with default limits, finds a table. The empty result after it can then only come from
  // the limits.
  for (int row = 0; row < 4; ++row) {
    for (double x : {50.0, 150.0, 250.0}) add_text(words.arena, words.chars, "ab", x, 20.0 * row);
  }
  TableLimits columns;
  // With both the floor and the share per word at zero the allowance is zero, so the first column
  // test already exceeds it.
  columns.column_tests_floor = 0;
  columns.column_tests_per_word = 0;
  // Reset because the previous case left IntersectionTests here; a stale value could hide a budget
  // that was not reported.
  exceeded = TableBudget::None;
  EXPECT_EQ(extract_tables_from_objects(words.chars, {}, page_geometry(),
                                        with_strategies("text", "text"), words.arena)
                .size(),
            1u);
  EXPECT_TRUE(extract_tables_from_objects(words.chars, {}, page_geometry(),
                                          with_strategies("text", "text"), words.arena, columns,
                                          &exceeded)
                  .empty());
  EXPECT_EQ(exceeded, TableBudget::WordColumns);

  // Layout text over the page's budget: no tables rather than cut text.
  add_text(page.arena, page.chars, "x", 1, 1);
  TableSettings layout;
  layout.text_settings.layout = true;
  TableLimits small;
  small.max_layout_text_bytes = 0;
  exceeded = TableBudget::None;
  EXPECT_TRUE(extract_tables_from_objects(page.chars, page.edges, page_geometry(), layout,
                                          page.arena, small, &exceeded)
                  .empty());
  EXPECT_EQ(exceeded, TableBudget::LayoutText);
}

// A "comb": one rule at x crossing `rows` horizontal rules 20 apart from `top`, each ending in
// a short tick. Every point on the rule sees every lower point as a possible bottom, and none
// closes a cell, so the cell search tries about rows^2 candidates and finds nothing.
std::vector<EdgeObj> comb(double x, double top, int rows) {
  std::vector<EdgeObj> edges = {v_line(x, top, top + 20.0 * (rows - 1))};
  for (int j = 0; j < rows; ++j) {
    const double y = top + 20.0 * j;
    edges.push_back(h_line(x, x + 200, y));
    // The tick is 4 long, above the minimum edge length of 3, and ticks of neighbouring rules lie
    // 16 apart, beyond the join tolerance of 3. If they joined into one line, they would close the
    // cells and the comb would no longer be a fruitless search.
    edges.push_back(v_line(x + 200, y - 2, y + 2));
  }
  return edges;
}

// A ruled grid of `rows` horizontal and `columns` vertical lines 10 apart.
std::vector<EdgeObj> ruled_grid(double left, double top, int rows, int columns) {
  // The arguments count lines, not cells, so 41 x 41 lines enclose 40 x 40 cells and cross 1681
  // times. The spacing of 10 is wider than the default snap tolerance, which keeps the lines
  // distinct.
  std::vector<double> xs, ys;
  for (int k = 0; k < columns; ++k) xs.push_back(left + 10.0 * k);
  for (int k = 0; k < rows; ++k) ys.push_back(top + 10.0 * k);
  return testing::grid_lines(xs, ys);
}

TEST(TableFinderTest, OverBudgetGroupsOfEdgesLeaveTheOtherTables) {
  TableLimits small_cells;
  small_cells.cell_tests_floor = 0;
  // The 3 x 3 grid may use 2 x 16 = 32 tests and needs 18. The comb of 40 rules has 80 points, 40
  // on the rule and 40 at the ticks, which allow 160 tests, while its rule alone offers 40 x 39 /
  // 2 = 780 pairs of points.
  small_cells.cell_tests_per_point = 2;  // a 3 x 3 grid needs 18 tests for 16 points
  TableLimits small_sweep;
  small_sweep.max_intersection_tests = 1000;
  struct Case {
    const char* name;
    std::vector<EdgeObj> extra;  // one connected group of edges, over its budget
    TableLimits limits;
    TableBudget budget;
  };
  // The extra edges start at x 500, 100 units beyond the right side of the ordinary tables, so no
  // tolerance connects them. A group that touched a table would take that table down with it.
  const Case cases[] = {
      {"comb of 400 rules", comb(500, 200, 400), {}, TableBudget::CellTests},
      {"comb of 40 rules, small cell budget", comb(500, 200, 40), small_cells,
       TableBudget::CellTests},
      {"grid of 1000 x 1001 lines", ruled_grid(500, 200, 1000, 1001), {},
       TableBudget::IntersectionTests},
      {"grid of 41 x 41 lines, small sweep budget", ruled_grid(500, 200, 41, 41), small_sweep,
       TableBudget::IntersectionTests},
  };
  // Two ordinary tables, one above and one below the group.
  const std::vector<double> lower_ys = {9000, 9020, 9040, 9060};
  Page tables;
  tables.edges = testing::grid_lines(kXs, kYs);
  for (const EdgeObj& edge : testing::grid_lines(kXs, lower_ys)) tables.edges.push_back(edge);
  add_cell_texts(tables, kXs, kYs);
  add_cell_texts(tables, kXs, lower_ys);
  const std::vector<TableRows> expected = {grid_rows(3, 3), grid_rows(3, 3)};
  for (const Case& c : cases) {
    TableBudget exceeded = TableBudget::None;
    // The baseline run shows that the ordinary tables fit these limits by themselves, so a budget
    // reported by the second run is due to the added group. Tables below the 800-high page still
    // count, as force_crop is not set.
    ASSERT_EQ(extract_tables_from_objects(tables.chars, tables.edges, page_geometry(),
                                          TableSettings{}, tables.arena, c.limits, &exceeded),
              expected)
        << c.name;
    ASSERT_EQ(exceeded, TableBudget::None) << c.name;
    std::vector<EdgeObj> edges = tables.edges;
    edges.insert(edges.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(extract_tables_from_objects(tables.chars, edges, page_geometry(), TableSettings{},
                                          tables.arena, c.limits, &exceeded),
              expected)
        << c.name;
    EXPECT_EQ(exceeded, c.budget) << c.name;
  }
}

TEST(TableFinderTest, IntersectionBudgetTakesTheSmallestGroupsThatFit) {
  // A 41 x 41 grid crosses 1681 times, the 3 x 3 table's grid 16 times.
  Page page;
  page.edges = testing::grid_lines(kXs, kYs);
  for (const EdgeObj& edge : ruled_grid(500, 200, 41, 41)) page.edges.push_back(edge);
  add_cell_texts(page, kXs, kYs);
  struct Case {
    std::uint64_t budget;
    std::size_t tables;
    TableBudget exceeded;
  };
  // Both groups need 1681 + 16 = 1697 tests, so the first budget fits exactly. At 1696 the small
  // grid is served first and leaves 1680, one short for the large grid. At 16 the small grid just
  // fits, and at 15 neither does.
  for (const Case& c : {Case{1697, 2, TableBudget::None}, Case{1696, 1, TableBudget::IntersectionTests},
                        Case{16, 1, TableBudget::IntersectionTests},
                        Case{15, 0, TableBudget::IntersectionTests}}) {
    TableLimits limits;
    limits.max_intersection_tests = c.budget;
    TableBudget exceeded = TableBudget::None;
    const std::vector<TableRows> found = extract_tables_from_objects(
        page.chars, page.edges, page_geometry(), TableSettings{}, page.arena, limits, &exceeded);
    ASSERT_EQ(found.size(), c.tables) << c.budget;
    // The count alone would not prove the order: at 1696, serving the large grid first would also
    // leave one table, but the wrong one.
    if (c.tables == 1) {
      EXPECT_EQ(found[0], grid_rows(3, 3)) << c.budget;
    }
    EXPECT_EQ(exceeded, c.exceeded) << c.budget;
  }
}

TEST(TableFinderTest, TablesOverTheTextBudgetsLeaveTheOthers) {
  // Above the ordinary table, a table of large cells holding 20 characters each: it costs more
  // to read in either mode, and it is read after the ordinary one, though it comes first.
  const std::vector<double> xs = {100, 400, 700, 1000};
  const std::vector<double> ys = {-1000, -700, -400, -100};
  Page small;
  small.edges = testing::grid_lines(kXs, kYs);
  add_cell_texts(small, kXs, kYs);
  Page both;
  both.edges = testing::grid_lines(xs, ys);
  for (const EdgeObj& edge : small.edges) both.edges.push_back(edge);
  for (double y : {ys[0], ys[1], ys[2]}) {
    for (double x : {xs[0], xs[1], xs[2]}) {
      add_text(both.arena, both.chars, "abcdefghijklmnopqrst", x + 5, y + 5);
    }
  }
  add_cell_texts(both, kXs, kYs);

  // Reading costs each band of characters once and each character once per cell: 72 tests
  // for the ordinary table, 360 for the large one.
  TableLimits chars;
  // The large table has 9 x 20 = 180 characters and the ordinary one 9 x 4 = 36, each counted
  // twice. A flat allowance of 100 covers 72 but not 360, and the zero share per character keeps
  // it from growing with the page.
  chars.cell_char_tests_floor = 100;
  chars.cell_char_tests_per_char = 0;
  TableLimits layout_bytes;
  layout_bytes.max_layout_text_bytes = 1000;
  TableSettings layout;
  layout.text_settings.layout = true;
  struct Case {
    const char* name;
    TableSettings settings;
    TableLimits limits;
    TableBudget budget;
  };
  for (const Case& c : {Case{"characters", TableSettings{}, chars, TableBudget::CellChars},
                        Case{"layout text", layout, layout_bytes, TableBudget::LayoutText}}) {
    TableBudget exceeded = TableBudget::None;
    const std::vector<TableRows> alone = extract_tables_from_objects(
        small.chars, small.edges, page_geometry(), c.settings, small.arena, c.limits, &exceeded);
    ASSERT_EQ(alone.size(), 1u) << c.name;
    ASSERT_EQ(exceeded, TableBudget::None) << c.name;
    // With its own budgets the large table alone gives nothing.
    std::vector<CharObj> large_chars(both.chars.begin(), both.chars.begin() + 180);
    std::vector<EdgeObj> large_edges(both.edges.begin(), both.edges.begin() + 8);
    EXPECT_TRUE(extract_tables_from_objects(large_chars, large_edges, page_geometry(), c.settings,
                                            both.arena, c.limits, &exceeded)
                    .empty())
        << c.name;
    EXPECT_EQ(exceeded, c.budget) << c.name;
    exceeded = TableBudget::None;
    // The large table comes first on the page but must not use up the budget before the ordinary
    // one is read. The result equals the run on the small page even though the arenas differ,
    // because rows hold strings and not ids.
    EXPECT_EQ(extract_tables_from_objects(both.chars, both.edges, page_geometry(), c.settings,
                                          both.arena, c.limits, &exceeded),
              alone)
        << c.name;
    EXPECT_EQ(exceeded, c.budget) << c.name;
    // Unlimited, both tables come out, the large one first.
    EXPECT_EQ(extract_tables_from_objects(both.chars, both.edges, page_geometry(), c.settings,
                                          both.arena)
                  .size(),
              2u)
        << c.name;
  }
}

}  // namespace
}  // namespace kordune::table
