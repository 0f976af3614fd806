// Table objects from a page's drawing records: top-down coordinates, the crop decision and
// clipping, edges of lines, rectangles and curves, figures in place, images ignored.
#include "core/layout/table/collect_table_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/arena/page_arena.h"

namespace kordune::table {
namespace {

// With the lower-left corner at the origin and a height of 100, a bottom-up y turns into the
// top-down value 100 - y with no offset to add; the expected numbers in most tests below rest on
// this.
constexpr Rect kMedia{0, 0, 200, 100};

// The area repeats the media box number for number, so the crop comparison finds the two equal and
// nothing is clipped, even when the box's corner is off the origin.
PageGeometry whole_page(Rect media = kMedia, double doctop = 0.0) {
  return PageGeometry{BBox{media.x0, media.y0, media.x1, media.y1}, media, doctop, false};
}

// The area is top-down. Clipping follows only if its numbers differ from those of the media box,
// so an area equal to the media box still takes the unclipped path.
PageGeometry cropped(BBox area, Rect media = kMedia) {
  return PageGeometry{area, media, 0.0, false};
}

ArenaItem line(Point a, Point b) { return ArenaItem{ArenaLine{a, b, {}}}; }
ArenaItem rect(Rect r) { return ArenaItem{ArenaRect{r, {}}}; }

class CollectTest : public ::testing::Test {
 protected:
  // The text is interned in the fixture's arena_, so it has to be read back through
  // arena_.resolve. Dereferencing the result relies on intern having succeeded.
  ArenaItem glyph(std::string_view text, Rect box, double size = 10.0, bool upright = true) {
    ArenaChar c;
    c.text = *arena_.intern(text);
    c.bbox = box;
    c.size = size;
    c.upright = upright;
    return ArenaItem{c};
  }
  TableObjects collect(const std::vector<ArenaItem>& items, const PageGeometry& geometry) {
    ArenaPage page;
    // The page box has the media box's size but starts at the origin: media (10, 20, 210, 120)
    // gives (0, 0, 200, 100). Item coordinates are therefore relative to the media box corner.
    page.bbox = Rect{0, 0, geometry.mediabox.x1 - geometry.mediabox.x0,
                     geometry.mediabox.y1 - geometry.mediabox.y0};
    page.items = items;
    return collect_table_objects_from_arena(page, geometry);
  }
  PageArena arena_;
};

TEST_F(CollectTest, CharactersTurnTopDownWithTheMediaBoxOffset) {
  const Rect media{10, 20, 210, 120};  // height 100, lower-left corner (10, 20)
  const TableObjects out =
      collect({glyph("a", Rect{5, 80, 11, 90}, 9.5, false)}, whole_page(media, 1000.0));
  ASSERT_EQ(out.chars.size(), 1u);
  const CharObj& c = out.chars[0];
  EXPECT_EQ(arena_.resolve(c.text), "a");
  // x is only shifted by the media box's left side: 5 + 10 = 15 and 11 + 10 = 21.
  EXPECT_EQ(c.x0, 15.0);
  EXPECT_EQ(c.x1, 21.0);
  // y is flipped within the page height before the offset is added, so the glyph's upper side, y
  // 90, becomes top 30 and its lower side, y 80, becomes bottom 40.
  EXPECT_EQ(c.top, 20.0 + (100.0 - 90.0));
  EXPECT_EQ(c.bottom, 20.0 + (100.0 - 80.0));
  // The document position is the page's starting offset plus the shifted top: 1000 + 30.
  EXPECT_EQ(c.doctop, 1030.0);
  EXPECT_EQ(c.width, 6.0);
  EXPECT_EQ(c.height, 10.0);
  // The size is carried over from the character and not taken from its box, which is 10 high.
  EXPECT_EQ(c.size, 9.5);
  EXPECT_FALSE(c.upright);
}

TEST_F(CollectTest, CropDecisionComparesTheFourNumbersWithinAMillionth) {
  // A character right of the media box and a line below it: kept only when nothing is clipped.
  const std::vector<ArenaItem> items = {glyph("x", Rect{210, 10, 220, 20}),
                                        line(Point{120, -5}, Point{180, -5})};
  struct Case {
    const char* name;
    BBox area;
    std::size_t chars;
    std::size_t edges;
  };
  // The glyph starts at x 210, past the right side 200, and the line lies at top 105, past the
  // bottom 100, so any clipping to a finite area drops both. In the NaN row the right side still
  // drops the glyph, while the line's x range 120 to 180 fits and no bottom holds it back.
  const Case cases[] = {
      {"equal", BBox{0, 0, 200, 100}, 1, 1},
      {"within 1e-6", BBox{0.0000009, -0.0000009, 200.0000009, 99.9999991}, 1, 1},
      {"one side off by 1.1e-6", BBox{0, 0, 200.0000011, 100}, 0, 0},
      {"smaller area", BBox{0, 0, 100, 50}, 0, 0},
      // A NaN side makes the boxes differ, so objects are clipped; the overlap passes over
      // the NaN bottom, which then bounds nothing.
      {"NaN bottom", BBox{0, 0, 200, std::nan("")}, 0, 1},
  };
  for (const Case& c : cases) {
    const TableObjects out = collect(items, cropped(c.area));
    EXPECT_EQ(out.chars.size(), c.chars) << c.name;
    EXPECT_EQ(out.edges.size(), c.edges) << c.name;
  }
}

TEST_F(CollectTest, CharacterHalfOutsideIsCutToTheArea) {
  // Glyph at top 40..60 (y 40..60 on a page of height 100), area down to 50.
  PageGeometry geometry = cropped(BBox{0, 0, 100, 50});
  // A start other than 0 sets doctop apart from top: 500 + 40 = 540.
  geometry.initial_doctop = 500;
  const TableObjects out = collect({glyph("h", Rect{90, 40, 110, 60})}, geometry);
  ASSERT_EQ(out.chars.size(), 1u);
  const CharObj& c = out.chars[0];
  // The box (90, 40, 110, 60) overlaps the area in (90, 40, 100, 50). Width and height must come
  // from the cut box, 10 each, not from the glyph's original 20.
  EXPECT_EQ(c.x0, 90.0);
  EXPECT_EQ(c.x1, 100.0);
  EXPECT_EQ(c.top, 40.0);
  EXPECT_EQ(c.bottom, 50.0);
  EXPECT_EQ(c.doctop, 540.0);
  EXPECT_EQ(c.width, 10.0);
  EXPECT_EQ(c.height, 10.0);
}

TEST_F(CollectTest, LinesOnTheCropBorder) {
  // Area top-down (10, 10, 100, 50); the page is 100 high, so top 10 is y 90.
  const PageGeometry geometry = cropped(BBox{10, 10, 100, 50});
  // A horizontal line has a box of no height, so its overlap has none either. It must survive
  // because the overlap still has a length of 40.
  const TableObjects on_border = collect({line(Point{20, 90}, Point{60, 90})}, geometry);
  ASSERT_EQ(on_border.edges.size(), 1u);
  EXPECT_EQ(on_border.edges[0].top, 10.0);
  EXPECT_EQ(on_border.edges[0].width, 40.0);
  EXPECT_EQ(on_border.edges[0].height, 0.0);
  EXPECT_EQ(on_border.edges[0].orientation, Orientation::Horizontal);

  // A point has neither width nor height, so clipping drops it even on the border; without
  // clipping a point is kept, as LinesWithoutClipping shows.
  EXPECT_TRUE(collect({line(Point{20, 90}, Point{20, 90})}, geometry).edges.empty());
  // From (0, 10) to (10, 10) top-down: meets the area only in its corner.
  EXPECT_TRUE(collect({line(Point{0, 90}, Point{10, 90})}, geometry).edges.empty());
  // A slanted line running out of the area is cut to its box's overlap, still vertical.
  const TableObjects slanted = collect({line(Point{50, 70}, Point{150, 90})}, geometry);
  ASSERT_EQ(slanted.edges.size(), 1u);
  // The box (50, 10, 150, 30) is cut at x 100, which leaves a width of 50. Orientation comes from
  // the original line and is not worked out again from the cut box.
  EXPECT_EQ(slanted.edges[0].x1, 100.0);
  EXPECT_EQ(slanted.edges[0].width, 50.0);
  EXPECT_EQ(slanted.edges[0].orientation, Orientation::Vertical);
}

TEST_F(CollectTest, LinesWithoutClipping) {
  const TableObjects out = collect({line(Point{30, 40}, Point{30, 40}),    // a point
                                    line(Point{10, 20}, Point{50, 80}),    // slanted
                                    line(Point{70, 10}, Point{70, 60})},   // vertical
                                   whole_page());
  ASSERT_EQ(out.edges.size(), 3u);
  // Equal y values decide for Horizontal before x is considered, so a point counts as horizontal
  // with width 0.
  EXPECT_EQ(out.edges[0].orientation, Orientation::Horizontal);
  EXPECT_EQ(out.edges[0].width, 0.0);
  EXPECT_EQ(out.edges[0].object_type, kLineEdge);

  const EdgeObj& slanted = out.edges[1];
  // Unlike a curve segment, a line with different y values is Vertical even when its x values
  // differ too, so this edge has both a width and a height.
  EXPECT_EQ(slanted.orientation, Orientation::Vertical);
  EXPECT_EQ(slanted.width, 40.0);
  EXPECT_EQ(slanted.height, 60.0);
  EXPECT_EQ(slanted.top, 20.0);
  EXPECT_EQ(slanted.bottom, 80.0);

  EXPECT_EQ(out.edges[2].x0, 70.0);
  EXPECT_EQ(out.edges[2].top, 40.0);
  EXPECT_EQ(out.edges[2].bottom, 90.0);
}

TEST_F(CollectTest, RectangleCornersInAnyOrderGiveTheSameEdges) {
  const TableObjects sorted = collect({rect(Rect{10, 20, 60, 70})}, whole_page());
  const TableObjects reversed = collect({rect(Rect{60, 70, 10, 20})}, whole_page());
  const TableObjects crossed = collect({rect(Rect{60, 20, 10, 70})}, whole_page());
  ASSERT_EQ(sorted.edges.size(), 4u);
  // The y range 20 to 70 flips to 100 - 70 = 30 and 100 - 20 = 80. All three corner orders must be
  // sorted into this one box.
  const BBox box{10, 30, 60, 80};  // top-down on a page 100 high
  const auto expected = rect_to_edges(box);
  // Edges are compared index by index, so the order of the four sides is part of the contract, not
  // only their positions.
  for (std::size_t i = 0; i < 4; ++i) {
    for (const TableObjects* out : {&sorted, &reversed, &crossed}) {
      const EdgeObj& e = out->edges[i];
      EXPECT_EQ((BBox{e.x0, e.top, e.x1, e.bottom}),
                (BBox{expected[i].x0, expected[i].top, expected[i].x1, expected[i].bottom}));
      EXPECT_EQ(e.orientation, expected[i].orientation);
      EXPECT_EQ(e.object_type, kRectEdge);
    }
  }
}

TEST_F(CollectTest, ClippedRectangleKeepsTheSidesThatReachTheArea) {
  // Rectangle top-down (50, 20, 150, 40) against the area (0, 0, 100, 100) on a wider page:
  // its right side lies outside.
  const TableObjects out = collect({rect(Rect{50, 60, 150, 80})}, cropped(BBox{0, 0, 100, 100}));
  // Each side is clipped on its own. The right side at x 150 vanishes and no new side appears at
  // the cut x 100; the other three keep their order.
  ASSERT_EQ(out.edges.size(), 3u);
  EXPECT_EQ(out.edges[0].x1, 100.0);  // top, cut
  EXPECT_EQ(out.edges[0].width, 50.0);
  EXPECT_EQ(out.edges[1].x1, 100.0);  // bottom, cut
  EXPECT_EQ(out.edges[2].x0, 50.0);   // left
}

TEST_F(CollectTest, CurvesGiveOneEdgePerSegment) {
  // A single point forms no segment, so this curve adds no edge and the three edges below all come
  // from path.
  const Point one[] = {{5, 5}};
  const Point path[] = {{0, 0}, {0, 50}, {40, 50}, {60, 70}};
  const TableObjects out =
      collect({ArenaItem{ArenaCurve{one, {}}}, ArenaItem{ArenaCurve{path, {}}}}, whole_page());
  ASSERT_EQ(out.edges.size(), 3u);
  EXPECT_EQ(out.edges[0].orientation, Orientation::Vertical);
  EXPECT_EQ(out.edges[0].top, 50.0);
  EXPECT_EQ(out.edges[0].bottom, 100.0);
  EXPECT_EQ(out.edges[1].orientation, Orientation::Horizontal);
  EXPECT_EQ(out.edges[1].top, 50.0);
  // The last segment, (40, 50) to (60, 70), shares neither x nor y between its ends and stays
  // without an orientation.
  EXPECT_FALSE(out.edges[2].orientation);
  for (const EdgeObj& e : out.edges) EXPECT_EQ(e.object_type, kCurveEdge);
}

TEST_F(CollectTest, FiguresNestedThreeDeepStandInPlace) {
  const std::vector<ArenaItem> innermost = {glyph("c", Rect{30, 0, 35, 10}),
                                            line(Point{0, 3}, Point{9, 3})};
  ArenaFigure f3;
  // A figure holds only a pointer and a count, so innermost, middle and outer must stay alive and
  // unchanged until collect returns.
  f3.items_data = innermost.data();
  f3.items_size = innermost.size();
  const std::vector<ArenaItem> middle = {ArenaItem{f3}, glyph("d", Rect{40, 0, 45, 10})};
  ArenaFigure f2;
  f2.items_data = middle.data();
  f2.items_size = middle.size();
  const std::vector<ArenaItem> outer = {glyph("b", Rect{20, 0, 25, 10}), ArenaItem{f2}};
  ArenaFigure f1;
  f1.items_data = outer.data();
  f1.items_size = outer.size();
  ArenaImage image;
  image.bbox = Rect{0, 0, 50, 50};
  const TableObjects out = collect({glyph("a", Rect{10, 0, 15, 10}), ArenaItem{f1},
                                    ArenaItem{image}, glyph("e", Rect{50, 0, 55, 10})},
                                   whole_page());
  std::string order;
  for (const CharObj& c : out.chars) order += arena_.resolve(c.text);
  // Depth-first order gives a, then b from f1, c from f3, d from f2 after its nested figure, and e
  // last.
  EXPECT_EQ(order, "abcde");
  ASSERT_EQ(out.edges.size(), 1u);  // the image gives nothing
  EXPECT_EQ(out.edges[0].top, 97.0);
}

TEST(CollectHelpersTest, RectsEqualAndConversion) {
  // The tolerance is exclusive: a difference of 1e-7 passes, while 1e-6 itself already counts as
  // different.
  EXPECT_TRUE(rects_equal(BBox{0, 0, 1, 1}, Rect{0.0000001, 0, 1, 1}));
  EXPECT_FALSE(rects_equal(BBox{0, 0, 1, 1}, Rect{0.000001, 0, 1, 1}));
  const PageGeometry g = whole_page(Rect{5, 10, 105, 60});
  EXPECT_EQ(page_height(g), 50.0);
  EXPECT_EQ(mb_offsets(g), (Point{5, 10}));
  // With height 50 and corner (5, 10), x 1 and 3 become 6 and 8, and the upper y 4 gives top 10 +
  // (50 - 4) = 56.
  EXPECT_EQ(to_top_left_bbox(1, 2, 3, 4, g), (BBox{6, 10 + 46, 8, 10 + 48}));
  const EdgeObj edge{0, 10, 5, 5, 10, 0, Orientation::Horizontal, kRectEdge};
  const std::optional<EdgeObj> clipped = clip_edge_to_bbox(edge, BBox{4, 0, 20, 20});
  ASSERT_TRUE(clipped);
  // The edge runs from x 0 to 10 at top 5. The box starts at 4, so 4 to 10 remains and the width
  // is recomputed as 6.
  EXPECT_EQ(clipped->x0, 4.0);
  EXPECT_EQ(clipped->width, 6.0);
  EXPECT_EQ(clipped->object_type, kRectEdge);
  EXPECT_FALSE(clip_edge_to_bbox(edge, BBox{11, 0, 20, 20}));
}

}  // namespace
}  // namespace kordune::table
