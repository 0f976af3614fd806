// Painted paths: which become lines, rectangles or curves, how several subpaths split, and what
// every record keeps. Paths go straight to the device's paint_path as path operations; the last
// tests run the re and w operators of builder PDFs under transformed matrices.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "converter/layout_page_support.h"
#include "core/converter/base/pdf_layout_analyzer.h"

namespace kordune {
namespace {

// Builds paths from one-letter operation helpers, paints them on a device and compares the records
// left on the page. Most tests go through PathRecords, which paints one path on a new page and
// keeps both page and arena, since a record's colours and dash are handles that the arena
// resolves. The records then become short strings, so a table of cases can state shape, point
// order and number of records at once. Tests that need several paint calls, no open page or real
// content operators set up the device themselves.
PathOp m(double x, double y) { return PathOp{'m', 2, {x, y}}; }
PathOp l(double x, double y) { return PathOp{'l', 2, {x, y}}; }
// Takes two control points and then the end point, in the operand order of the PDF c operator.
PathOp c(double x1, double y1, double x2, double y2, double x3, double y3) {
  return PathOp{'c', 6, {x1, y1, x2, y2, x3, y3}};
}
PathOp h() { return PathOp{'h', 0, {}}; }

// The records one paint_path call makes on a fresh page under `ctm`.
class PathRecords {
 public:
  // The order matters: begin_page opens the page that receives records, set_ctm must precede
  // paint_path because the matrix is applied to the points while painting, and end_page_arena
  // hands the page over. The three flags are a stroke without fill or even-odd rule. The device is
  // local, so what outlives the constructor is the page and the arena its handles refer to.
  explicit PathRecords(std::vector<PathOp> path, Matrix ctm = Matrix::identity(),
                       PDFGraphicState gs = PDFGraphicState()) {
    PDFLayoutAnalyzer device(std::nullopt, 1, arena_.context());
    device.begin_page(Rect{0, 0, 612, 792}, Matrix::identity());
    device.set_ctm(ctm);
    device.paint_path(gs, true, false, false, path);
    page_ = *device.end_page_arena();
  }
  // The span views page_, so it is valid as long as this object lives. A temporary PathRecords is
  // fine inside one full expression, as when describe_all turns it into strings.
  std::span<const ArenaItem> items() const { return page_.items; }
  PageArena& arena() { return arena_; }

 private:
  PageArena arena_;
  ArenaPage page_;
};

// A record as text: "line (x y) (x y)", "rect (x0 y0 x1 y1)" or "curve (x y) ...".
std::string describe(const ArenaItem& item) {
  const auto pt = [](Point p) { return "(" + fmt::format("{} {}", p.x, p.y) + ")"; };
  if (const auto* line = item.get_if<ArenaLine>()) {
    return "line " + pt(line->p0) + " " + pt(line->p1);
  }
  if (const auto* rect = item.get_if<ArenaRect>()) {
    // The corners are printed as stored, without sorting, so a rectangle begun at its top right
    // reads "rect (10 10 0 0)".
    return fmt::format("rect ({} {} {} {})", rect->bbox.x0, rect->bbox.y0, rect->bbox.x1,
                       rect->bbox.y1);
  }
  if (const auto* curve = item.get_if<ArenaCurve>()) {
    // Prints pts, which hold the points the path passes through. A Bezier from (0 0) to (5 6)
    // therefore reads "curve (0 0) (5 6)", and its control points have to be checked through
    // original_path.
    std::string out = "curve";
    for (Point p : curve->pts) out += " " + pt(p);
    return out;
  }
  // No expected string equals this, so a record of an unforeseen type shows up as a mismatch
  // instead of being skipped.
  return "other";
}

// Keeps the page order, so a comparison also checks that subpaths are recorded in the order they
// were painted.
std::vector<std::string> describe_all(std::span<const ArenaItem> items) {
  std::vector<std::string> out;
  for (const ArenaItem& item : items) out.push_back(describe(item));
  return out;
}

struct Case {
  const char* name;
  std::vector<PathOp> path;
  std::vector<std::string> records;
};

// The near misses pin two different tolerances. Sides may be slightly off axis: 5e-7 still gives a
// rectangle, 2e-6 gives a curve. An explicit return to the start gets no such allowance, as a miss
// of 1e-9 already makes a curve. A rectangle is reported by its first and third corners, which is
// why the 5e-7 on the second corner does not appear in its text.
TEST(PathClassificationTest, ShapesOfOneAndSeveralSubpaths) {
  // Used both in the path and in the expected text, so the two sides format the same double.
  const double miss = 1e-9;
  const std::vector<Case> cases = {
      {"move and line", {m(1, 2), l(3, 4)}, {"line (1 2) (3 4)"}},
      {"move, line, close", {m(1, 2), l(3, 4), h()}, {"line (1 2) (3 4)"}},
      {"square", {m(0, 0), l(10, 0), l(10, 10), l(0, 10), h()}, {"rect (0 0 10 10)"}},
      {"square from the top right, counter-clockwise",
       {m(10, 10), l(0, 10), l(0, 0), l(10, 0), h()},
       {"rect (10 10 0 0)"}},
      {"explicit return, then close",
       {m(0, 0), l(10, 0), l(10, 10), l(0, 10), l(0, 0), h()},
       {"rect (0 0 10 10)"}},
      {"return that misses by 1e-9",
       {m(0, 0), l(10, 0), l(10, 10), l(0, 10), l(0, miss), h()},
       {fmt::format("curve (0 0) (10 0) (10 10) (0 10) (0 {}) (0 0)", miss)}},
      {"four lines back to the start", {m(0, 0), l(0, 5), l(8, 5), l(8, 0), l(0, 0)},
       {"rect (0 0 8 5)"}},
      {"four lines that miss the start", {m(0, 0), l(0, 5), l(8, 5), l(8, 0), l(0, 0.5)},
       {"curve (0 0) (0 5) (8 5) (8 0) (0 0.5)"}},
      {"corners 5e-7 off", {m(0, 0), l(10, 5e-7), l(10, 10), l(0, 10), h()},
       {"rect (0 0 10 10)"}},
      {"corners 2e-6 off", {m(0, 0), l(10, 2e-6), l(10, 10), l(0, 10), h()},
       {"curve (0 0) (10 2e-06) (10 10) (0 10) (0 0)"}},
      {"line and square",
       {m(0, 0), l(5, 5), h(), m(20, 20), l(30, 20), l(30, 30), l(20, 30), h()},
       {"line (0 0) (5 5)", "rect (20 20 30 30)"}},
      {"two moves and a line", {m(0, 0), m(1, 1), l(2, 2)}, {"line (1 1) (2 2)"}},
      {"trailing move dropped", {m(0, 0), l(2, 2), m(5, 5)}, {"line (0 0) (2 2)"}},
      {"a lone move", {m(3, 4)}, {"curve (3 4)"}},
      {"beginning with a line", {l(0, 0), l(1, 1)}, {}},
      {"empty", {}, {}},
      {"move and Bezier", {m(0, 0), c(1, 2, 3, 4, 5, 6)}, {"curve (0 0) (5 6)"}},
      {"triangle", {m(0, 0), l(4, 0), l(2, 3), h()}, {"curve (0 0) (4 0) (2 3) (0 0)"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    PathRecords records(test.path);
    EXPECT_EQ(describe_all(records.items()), test.records);
  }
}

TEST(PathClassificationTest, MatrixDecidesRectangles) {
  // A 100 by 50 rectangle whose first corner is (10, 20) and third is (110, 70). The mirror maps x
  // to 612 - x, giving 602 and 502 with y unchanged. The quarter turn maps (x, y) to (300 - y, x),
  // giving (280, 10) and (230, 110).
  const std::vector<PathOp> square = {m(10, 20), l(110, 20), l(110, 70), l(10, 70), h()};
  // Mirrored in x: still a rectangle, first corner right of the third.
  EXPECT_EQ(describe_all(PathRecords(square, Matrix{-1, 0, 0, 1, 612, 0}).items()),
            std::vector<std::string>{"rect (602 20 502 70)"});
  // A quarter turn: the first side becomes vertical.
  EXPECT_EQ(describe_all(PathRecords(square, Matrix{0, 1, -1, 0, 300, 0}).items()),
            std::vector<std::string>{"rect (280 10 230 110)"});
  // Half a quarter turn: a curve of five points.
  const double r = std::sqrt(0.5);
  // With r as both sine and cosine of 45 degrees, the first side runs from about (-7.07, 21.21) to
  // (63.64, 91.92). Both coordinates change along it, so the rectangle test fails. The fifth point
  // is the start, repeated by the close.
  PathRecords turned(square, Matrix{r, r, -r, r, 0, 0});
  // Stops the test before items()[0] could index an empty span.
  ASSERT_EQ(turned.items().size(), 1u);
  const ArenaCurve* curve = turned.items()[0].get_if<ArenaCurve>();
  ASSERT_NE(curve, nullptr);
  EXPECT_EQ(curve->pts.size(), 5u);
}

TEST(PathClassificationTest, RecordsKeepTheStyleAndTheTransformedPath) {
  PDFGraphicState gs;
  gs.linewidth = 2.5;
  gs.dash = std::pair<std::vector<double>, double>{{3, 2}, 1};
  gs.scolor = Color::rgb(1, 0, 0);
  gs.ncolor = Color::gray(0.5);
  // The matrix maps (x, y) to (2x + 100, 2y). The second move starts a new subpath, so one paint
  // call yields a curve and a line that share a style but hold separate original paths.
  PathRecords records({m(0, 0), c(1, 2, 3, 4, 5, 6), m(10, 10), l(20, 10), h()},
                      Matrix{2, 0, 0, 2, 100, 0}, gs);
  ASSERT_EQ(records.items().size(), 2u);
  const ArenaCurve* curve = records.items()[0].get_if<ArenaCurve>();
  const ArenaLine* line = records.items()[1].get_if<ArenaLine>();
  ASSERT_TRUE(curve && line);
  const ArenaPathStyle& s = curve->style;
  EXPECT_EQ(s.linewidth, 2.5);  // as stored in the graphic state, not transformed again
  EXPECT_TRUE(s.stroke);
  EXPECT_FALSE(s.fill || s.evenodd);
  // The style stores a colour handle, and the arena gives back its components: three for RGB here,
  // one for the gray below.
  EXPECT_EQ(std::vector<double>(records.arena().color(s.stroking_color).begin(),
                                records.arena().color(s.stroking_color).end()),
            (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(records.arena().color(s.non_stroking_color)[0], 0.5);
  ASSERT_TRUE(s.original_path);
  ASSERT_EQ(s.original_path->size(), 2u);
  EXPECT_EQ((*s.original_path)[0].cmd, 'm');
  EXPECT_EQ((*s.original_path)[1].cmd, 'c');
  // Unlike pts, the original path keeps the control points, also transformed: (1, 2) becomes (102,
  // 4), (3, 4) becomes (106, 8) and (5, 6) becomes (110, 12).
  const std::vector<Point> controls((*s.original_path)[1].points.begin(),
                                    (*s.original_path)[1].points.end());
  EXPECT_EQ(controls, (std::vector<Point>{{102, 4}, {106, 8}, {110, 12}}));
  ASSERT_TRUE(s.dashing_style && line->style.dashing_style);
  // Phase and dash lengths stay as set in the graphic state, although the matrix doubles the
  // coordinates.
  EXPECT_EQ(s.dashing_style->phase, 1);
  EXPECT_EQ(**records.arena().lookup_dash(s.dashing_style->pattern), (std::vector<double>{3, 2}));
  // Both subpaths share one interned dash array.
  EXPECT_EQ(line->style.dashing_style->pattern, s.dashing_style->pattern);
  // The line's own path: its move, line and close, the close with no points.
  ASSERT_TRUE(line->style.original_path);
  EXPECT_EQ(line->style.original_path->size(), 3u);
  EXPECT_TRUE((*line->style.original_path)[2].points.empty());
  EXPECT_EQ(line->p0, (Point{120, 20}));
  EXPECT_EQ(line->p1, (Point{140, 20}));
}

TEST(PathClassificationTest, EachDistinctDashIsInternedOnce) {
  // One arena and one page serve all five paint calls, because dash ids can be compared only
  // within the arena that issued them.
  PageArena arena;
  PDFLayoutAnalyzer device(std::nullopt, 1, arena.context());
  device.begin_page(Rect{0, 0, 612, 792}, Matrix::identity());
  const std::vector<PathOp> path = {m(0, 0), l(1, 1)};
  PDFGraphicState a;
  a.dash = std::pair<SharedValue<std::vector<double>>, double>{std::vector<double>{3, 1}, 0};
  PDFGraphicState b = a;  // a copy shares the array
  // Changes the phase alone. The phase is stored beside the id in a record, so a and b must share
  // an id and still differ.
  b.dash->second = 2;
  // This local hides the curve helper c for the rest of the test.
  PDFGraphicState c;
  c.dash = std::pair<SharedValue<std::vector<double>>, double>{std::vector<double>{5}, 0};
  PDFGraphicState d;  // equal numbers in an array of its own
  d.dash = std::pair<SharedValue<std::vector<double>>, double>{std::vector<double>{3, 1}, 1};
  for (const PDFGraphicState* gs : {&a, &b, &c, &d, &a}) {
    device.paint_path(*gs, true, false, false, path);
  }
  const ArenaPage page = *device.end_page_arena();
  std::vector<std::pair<DashId, double>> dashes;
  for (const ArenaItem& item : page.items) {
    const ArenaDash dash = *item.get_if<ArenaLine>()->style.dashing_style;
    dashes.emplace_back(dash.pattern, dash.phase);
  }
  // Ids count up from 0 in order of first use: {3, 1} gets 0 and {5} gets 1. The fourth pair shows
  // that equal numbers in a separate array find id 0 again, and the fifth that repeating a adds
  // nothing.
  EXPECT_EQ(dashes,
            (std::vector<std::pair<DashId, double>>{{0, 0}, {0, 2}, {1, 0}, {0, 1}, {0, 0}}));
  EXPECT_EQ(**arena.lookup_dash(1), (std::vector<double>{5}));
}

TEST(PathClassificationTest, PathsWithoutAPageAreDropped) {
  PageArena arena;
  PDFLayoutAnalyzer device(std::nullopt, 1, arena.context());
  const std::vector<PathOp> path = {m(0, 0), l(1, 1)};
  // No begin_page has run, so there is nowhere to put a record; the call must return quietly and
  // leave no page behind.
  device.paint_path(PDFGraphicState(), true, false, false, path);
  EXPECT_FALSE(device.end_page_arena());
}

TEST(PathClassificationTest, SegmentsBecomePathOperations) {
  const std::vector<PathSegment> segments = {PathSegment::move_to(1, 2),
                                             PathSegment::line_to(3, 4),
                                             PathSegment::curve_to(5, 6, 7, 8, 9, 10),
                                             PathSegment::close_path()};
  EXPECT_EQ(path_segments_to_path_ops(segments),
            (std::vector<PathOp>{m(1, 2), l(3, 4), c(5, 6, 7, 8, 9, 10), h()}));
}

TEST(PathClassificationTest, OperatorsUnderTransformedMatrices) {
  // w stores its operand times the matrix's scale when it runs; a later cm changes nothing.
  PageArena arena;
  // In the first block 3 w runs under a scale of 2 and stores 6; in the second it runs before cm
  // and stays 3. The q and Q pairs keep matrix, width and dash from leaking into the next block.
  auto page = converter_test::layout_first_page(
      arena, converter_test::one_page_pdf("q 2 0 0 2 0 0 cm 3 w 0 0 m 10 0 l S Q "
                                          "q 3 w 2 0 0 2 0 0 cm [4] 0 d 0 0 m 10 0 l S Q "
                                          "q -1 0 0 1 612 0 cm 10 20 100 50 re f Q"));
  ASSERT_TRUE(page);
  const auto& items = page->container.items;
  ASSERT_EQ(items.size(), 3u);
  const LTLine* first = items[0].get_if<LTLine>();
  const LTLine* second = items[1].get_if<LTLine>();
  const LTRect* rect = items[2].get_if<LTRect>();
  ASSERT_TRUE(first && second && rect);
  EXPECT_EQ(first->curve.linewidth, 6);
  EXPECT_EQ(first->p1(), (Point{20, 0}));
  EXPECT_FALSE(first->curve.dashing_style);
  EXPECT_EQ(second->curve.linewidth, 3);
  ASSERT_TRUE(second->curve.dashing_style);
  // The dash length stays 4 even though d runs under the doubled matrix, unlike the operand of w.
  EXPECT_EQ(second->curve.dashing_style->pattern, DashArray({4}));
  EXPECT_TRUE(rect->curve.fill);
  // The mirror sends x = 10 to 602 and x = 110 to 502. Here the box is sorted, lower corner first,
  // while pts below keep the drawing order from (602, 20) and do not repeat the start.
  EXPECT_EQ(rect->bbox(), (PlaneBox{502, 20, 602, 70}));
  EXPECT_EQ(rect->curve.pts, (std::vector<Point>{{602, 20}, {502, 20}, {502, 70}, {602, 70}}));
}

}  // namespace
}  // namespace kordune
