/*
 * Pins down how the layout item types derive their boxes, text and kinds from what they are given.
 * Characters, curves, rectangles, lines and figures are checked straight after construction, text
 * boxes after lines are added and sorted, and groups after nesting. Many of the cases concern edge
 * input: no points, reversed corners, NaN coordinates and absent optional values. The last test
 * ties the kind numbers to the order of the alternatives in the item type.
 */
#include "core/layout/types/item.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace kordune {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

LTChar make_char(const PlaneBox& box, std::string text) {
  return LTCharBuilder(box, std::move(text), "F1", box[3] - box[1]).build();
}

LTTextLineHorizontal make_hline(const PlaneBox& box, std::string text) {
  LTTextLineHorizontal line(0.1);
  // Setting the line's box by hand lets a test give it a NaN edge, which the sorting test below
  // needs.
  line.component = LTComponent(box);
  line.add_element(make_char(box, std::move(text)));
  return line;
}

TEST(LTCharTest, BuilderDefaultsAndConstructorFields) {
  const LTCharBuilder builder({1, 2, 3, 4}, "a", "Helvetica", 2.0);
  EXPECT_TRUE(builder.upright);
  EXPECT_EQ(builder.adv, 0.0);
  EXPECT_EQ(builder.matrix, kMatrixIdentity);
  EXPECT_FALSE(builder.mcid || builder.tag || builder.ncs || builder.scs);
  EXPECT_FALSE(builder.non_stroking_color || builder.stroking_color);

  LTChar c = LTChar::with_colors_matrix({1, 2, 3, 4}, "b", "Times", 9.0, false, 0.5,
                                        Matrix{2, 0, 0, 2, 5, 6}, 7, "P", ColorComponents{0.5},
                                        ColorComponents{});
  EXPECT_EQ(c.bbox(), (PlaneBox{1, 2, 3, 4}));
  EXPECT_EQ(c.get_text(), "b");
  EXPECT_EQ(c.fontname(), "Times");
  EXPECT_FALSE(c.upright());
  EXPECT_EQ(c.mcid(), 7);
  EXPECT_EQ(c.tag(), "P");
  EXPECT_EQ(c.non_stroking_color(), ColorComponents{0.5});
  EXPECT_EQ(c.stroking_color(), ColorComponents{});
  // The two colour space names are not among the arguments above, so they stay absent until their
  // setters are called.
  EXPECT_FALSE(c.ncs() || c.scs());
  c.set_ncs("DeviceRGB");
  c.set_scs(std::nullopt);
  EXPECT_EQ(c.ncs(), "DeviceRGB");
  EXPECT_FALSE(c.scs());
}

TEST(LTCurveTest, BoxOfPoints) {
  // A curve without points is valid: it gets the empty box and an empty point string.
  const LTCurve none(1, {}, true, false, false, std::nullopt, std::nullopt);
  EXPECT_EQ(none.bbox(), kEmptyBBox);
  EXPECT_EQ(none.get_pts(), "");

  const LTCurve curve(1, {{1, 2}, {3.5, 4}}, true, false, false, std::nullopt, std::nullopt);
  EXPECT_EQ(curve.bbox(), (PlaneBox{1, 2, 3.5, 4}));
  // Each coordinate is written with three decimals, and the points run together in one
  // comma-separated list.
  EXPECT_EQ(curve.get_pts(), "1.000,2.000,3.500,4.000");
  EXPECT_FALSE(curve.original_path || curve.dashing_style || curve.mcid || curve.tag);

  // A NaN coordinate counts as absent.
  const LTCurve nan(1, {{kNaN, 2}, {3, kNaN}}, true, false, false, std::nullopt, std::nullopt);
  // Each axis skips its own NaN: x has only 3 left and y only 2, so the box shrinks to the single
  // point (3, 2), although no point given was (3, 2).
  EXPECT_EQ(nan.bbox(), (PlaneBox{3, 2, 3, 2}));
}

TEST(LTRectTest, NormalisedBoxAndCornersAsGiven) {
  const LTRect rect(1, {10, 20, 0, 5}, false, true, false, std::nullopt, std::nullopt);
  // The rectangle comes with its corners reversed, x from 10 to 0 and y from 20 to 5. The box
  // sorts each axis, while the curve's points still start at the given first corner (10, 20).
  EXPECT_EQ(rect.bbox(), (PlaneBox{0, 5, 10, 20}));
  EXPECT_EQ(rect.curve.pts, (std::vector<Point>{{10, 20}, {0, 20}, {0, 5}, {10, 5}}));
}

TEST(LTLineTest, PointsDashingAndMarkedContent) {
  // The path runs from (0, 0) to (4, 3) while the line is given the other way round, so the checks
  // can tell the stored path from the end points.
  const OriginalPath path = {{U'm', {{0, 0}}}, {U'l', {{4, 3}}}};
  LTLine line = LTLine::new_with_dashing(2, {4, 3}, {0, 0}, true, false, true, ColorComponents{1},
                                         std::nullopt, path, std::nullopt);
  EXPECT_EQ(line.p0(), (Point{4, 3}));
  EXPECT_EQ(line.p1(), (Point{0, 0}));
  EXPECT_EQ(line.bbox(), (PlaneBox{0, 0, 4, 3}));
  EXPECT_EQ(line.curve.original_path, path);
  EXPECT_FALSE(line.curve.dashing_style);
  line.set_marked_content(3, "Span");
  EXPECT_EQ(line.curve.mcid, 3);
  EXPECT_EQ(line.curve.tag, "Span");
  // Passing no values clears the earlier id and tag; it does not leave them in place.
  line.set_marked_content(std::nullopt, std::nullopt);
  EXPECT_FALSE(line.curve.mcid || line.curve.tag);
}

TEST(LTFigureTest, BoxOfTransformedRectangle) {
  // The second argument is x, y, width and height. The matrix maps (x, y) to (100 - y, x), so x
  // from 0 to 10 and y from 0 to 20 become x from 80 to 100 and y from 0 to 10.
  const LTFigure rotated("Fm1", {0, 0, 10, 20}, Matrix{0, 1, -1, 0, 100, 0});
  EXPECT_EQ(rotated.bbox(), (PlaneBox{80, 0, 100, 10}));
  EXPECT_FALSE(rotated.container.groups);

  LTFigure figure("Fm2", {1, 2, 3, 4}, kMatrixIdentity);
  // Under the identity matrix the far corner is 1 + 3 = 4 and 2 + 4 = 6.
  EXPECT_EQ(figure.bbox(), (PlaneBox{1, 2, 4, 6}));
  figure.add(make_char({50, 50, 60, 60}, "x"));
  LTPage page(3, {0, 0, 612, 792}, 0);
  page.add(make_char({-5, -5, 700, 900}, "y"));
  EXPECT_EQ(figure.bbox(), (PlaneBox{1, 2, 4, 6}));  // adding never changes the box
  EXPECT_EQ(page.bbox(), (PlaneBox{0, 0, 612, 792}));
  EXPECT_EQ(page.container.items.size(), 1u);
}

TEST(LTTextBoxTest, AddGrowsTheBox) {
  LTTextBoxHorizontal box;
  EXPECT_EQ(box.index, -1);
  EXPECT_EQ(box.bbox(), kEmptyBBox);
  box.add(make_hline({0, 0, 5, 5}, "a"));
  EXPECT_EQ(box.bbox(), (PlaneBox{0, 0, 5, 5}));
  // Only the bottom edge, -3, lies outside the present box, so it alone moves.
  box.add(make_hline({2, -3, 4, 1}, "b"));
  EXPECT_EQ(box.bbox(), (PlaneBox{0, -3, 5, 5}));
}

TEST(LTTextBoxTest, AnalyzeSortsLinesStablyWithNaNLast) {
  LTTextBoxHorizontal box;
  box.add(make_hline({0, 0, 5, 10}, "a"));
  box.add(make_hline({0, 0, 5, kNaN}, "b"));
  box.add(make_hline({0, 0, 5, 20}, "c"));
  box.add(make_hline({0, 0, 5, 10}, "d"));
  // Lines are ordered by top edge, highest first: c at 20, then a and d, which tie at 10 and keep
  // the order they were added in, then b with NaN. NaN needs a rule of its own, since a plain
  // less-than on it is no valid sort order.
  box.analyze();
  EXPECT_EQ(box.get_text(), "cadb");

  LTTextBoxVertical vbox;
  for (const auto& [x1, text] : std::vector<std::pair<double, std::string>>{
           {kNaN, "a"}, {10, "b"}, {30, "c"}, {10, "d"}}) {
    LTTextLineVertical line(0.1);
    line.component = LTComponent(PlaneBox{0, 0, x1, 10});
    line.add_element(make_char({0, 0, 1, 1}, text));
    vbox.add(std::move(line));
  }
  // Vertical lines are ordered by right edge, largest first: c at 30, b and d tied at 10, then a
  // with NaN.
  vbox.analyze();
  EXPECT_EQ(vbox.get_text(), "cbda");
}

TEST(LTTextGroupTest, BoxIsTheUnionAndVerticalityComesFromTheElement) {
  LTTextBoxHorizontal h;
  h.add(make_hline({0, 0, 5, 5}, "a"));
  LTTextBoxVertical v;
  LTTextLineVertical vline(0.1);
  // This line has a box but no characters, which is enough, as the group's union is taken from
  // boxes.
  vline.component = LTComponent(PlaneBox{10, 10, 12, 30});
  v.add(std::move(vline));

  const LTTextGroup empty({}, true);
  EXPECT_EQ(empty.bbox(), kEmptyBBox);
  EXPECT_TRUE(empty.is_vertical());

  LTTextGroup inner({TextGroupElement(TextBoxType(v))}, true);
  const LTTextGroup group({TextGroupElement(TextBoxType(h)), TextGroupElement(std::move(inner))},
                          false);
  // The union of {0, 0, 5, 5} and the inner group's {10, 10, 12, 30}.
  EXPECT_EQ(group.bbox(), (PlaneBox{0, 0, 12, 30}));
  EXPECT_FALSE(group.elements[0].is_vertical());
  // The outer group was made with false, so this true comes from the inner group's own flag.
  EXPECT_TRUE(group.elements[1].is_vertical());
  EXPECT_EQ(group.elements[1].group()->bbox(), (PlaneBox{10, 10, 12, 30}));
  EXPECT_EQ(group.elements[0].group(), nullptr);
}

TEST(LTItemTest, KindsFollowTheVariantOrder) {
  LTTextLineHorizontal line(0.1);
  // The list needs one item of each kind in the order of the kind values, because the loop below
  // compares each kind with its position.
  const std::vector<LTItem> items = {
      make_char({0, 0, 1, 1}, "a"),
      LTAnno(" "),
      LTCurve(1, {}, true, false, false, std::nullopt, std::nullopt),
      LTLine(1, {0, 0}, {1, 1}, true, false, false, std::nullopt, std::nullopt),
      LTRect(1, {0, 0, 1, 1}, true, false, false, std::nullopt, std::nullopt),
      LTImage("Im1", {0, 0, 1, 1}, {1, std::nullopt}, false, 8, {"DeviceGray"}),
      TextLineType(line),
      TextBoxType(LTTextBoxVertical()),
      LTFigure("Fm1", {0, 0, 1, 1}, kMatrixIdentity),
      LTPage(1, {0, 0, 1, 1}, 0),
  };
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(items[i].kind()), i);
  }
  EXPECT_NE(items[8].figure(), nullptr);
  EXPECT_EQ(items[8].page(), nullptr);
  EXPECT_NE(items[9].page(), nullptr);
  EXPECT_EQ(items[0].figure(), nullptr);
}

}  // namespace
}  // namespace kordune
