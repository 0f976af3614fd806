// Drawing records to layout objects: strings, colours and dashes come out of the arena as the
// objects' own, so they outlive the arena's reset.
#include "core/converter/base/arena_materialize.h"

#include <gtest/gtest.h>

#include <vector>

namespace kordune {
namespace {

// Interned records go in and self-contained layout objects come out, and these tests check both
// sides of that step. The helpers intern texts and colours and put the resulting ids into records;
// materializing then resolves the ids through the context of the same arena. Single records go
// through one(), whole pages through materialize or materialize_parts. Order matters: materialize
// while the ids are current, and reset the arena only afterwards. GoogleTest builds a new fixture
// for each test, so no ids carry over between tests.
class MaterializeTest : public ::testing::Test {
 protected:
  StringId text(std::string_view s) { return *arena_.intern(s); }
  ColorId color(std::vector<double> c) { return *arena_.intern_color(c); }
  // Uses EXPECT because the ASSERT macros return without a value and so cannot be used in a
  // function that returns an item. The context is taken at the call, so ids resolve against the
  // arena as it stands then.
  LTItem one(const ArenaItem& item) {
    Result<LTItem> out = materialize_item(item, arena_.context());
    EXPECT_TRUE(out.has_value());
    return std::move(*out);
  }
  // The baseline character leaves the colour space names, tag and mcid unset, so a test that needs
  // them sets them on its own copy.
  ArenaChar char_record() {
    ArenaChar c;
    c.bbox = Rect{1, 2, 3, 4};
    c.text = text("x");
    c.fontname = text("Font");
    c.size = 2;
    c.adv = 2.5;
    c.matrix = Matrix{1, 0, 0, 1, 1, 2};
    c.ncolor = color({0.5});
    c.scolor = color({});  // a coloured pattern has no components
    return c;
  }
  PageArena arena_;
};

TEST_F(MaterializeTest, CharacterWithAndWithoutColourSpaceNames) {
  ArenaChar record = char_record();
  LTItem bare = one(ArenaItem{record});
  const LTChar* c = bare.get_if<LTChar>();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->bbox(), (PlaneBox{1, 2, 3, 4}));
  EXPECT_EQ(c->text, "x");
  EXPECT_EQ(c->fontname(), "Font");
  EXPECT_EQ(c->adv, 2.5);
  EXPECT_EQ(c->non_stroking_color(), ColorComponents{0.5});
  EXPECT_EQ(c->stroking_color(), ColorComponents{});  // present and empty
  // The || chain is false only when all four optional values are absent, so one check covers them.
  EXPECT_FALSE(c->ncs() || c->scs() || c->tag() || c->mcid());

  record.ncs_name = text("DeviceGray");
  record.scs_name = text("Pattern");
  record.tag = text("Span");
  record.mcid = 4;
  LTItem named = one(ArenaItem{record});
  // The pointer refers into the item it came from, so it has to be fetched again from the new
  // item.
  c = named.get_if<LTChar>();
  EXPECT_EQ(c->ncs(), "DeviceGray");
  EXPECT_EQ(c->scs(), "Pattern");
  EXPECT_EQ(c->tag(), "Span");
  EXPECT_EQ(c->mcid(), 4);
}

TEST_F(MaterializeTest, PathsTakeTheirDashedFormWithAPath) {
  ArenaLine line{Point{0, 0}, Point{4, 3}, {}};
  line.style.stroking_color = color({1, 0, 0});
  line.style.non_stroking_color = color({0});
  line.style.mcid = 2;
  line.style.tag = text("Artifact");
  LTItem plain = one(ArenaItem{line});
  const LTLine* l = plain.get_if<LTLine>();
  ASSERT_NE(l, nullptr);
  EXPECT_FALSE(l->curve.original_path || l->curve.dashing_style);
  EXPECT_EQ(l->curve.stroking_color, (ColorComponents{1, 0, 0}));
  EXPECT_EQ(l->curve.mcid, 2);
  EXPECT_EQ(l->curve.tag, "Artifact");

  const Point points[] = {{0, 0}, {4, 3}};
  // Each segment views one element of points: 'm' the first, 'l' the second. Both arrays must stay
  // in scope until the record has been materialized.
  const ArenaPathSegment segments[] = {{'m', {points, 1}}, {'l', {points + 1, 1}}};
  line.style.original_path = std::span<const ArenaPathSegment>(segments);
  LTItem with_path = one(ArenaItem{line});
  l = with_path.get_if<LTLine>();
  ASSERT_TRUE(l->curve.original_path);
  // The operators come out as char32_t and the viewed points as owned lists, so the expected value
  // is spelled with U'm' and U'l'.
  EXPECT_EQ(*l->curve.original_path,
            (OriginalPath{{U'm', {{0, 0}}}, {U'l', {{4, 3}}}}));
  EXPECT_FALSE(l->curve.dashing_style);
}

TEST_F(MaterializeTest, CurvesRectanglesAndFigures) {
  // This has to be the first colour interned in the test, otherwise its id would not be 0.
  ASSERT_EQ(color({0}), 0u);  // the colour the records below name
  // A curve without points has nothing to bound, so it gets the empty box constant.
  LTItem none = one(ArenaItem{ArenaCurve{{}, {}}});
  EXPECT_EQ(none.get_if<LTCurve>()->bbox(), kEmptyBBox);

  // Drawn right to left: the record keeps x0 > x1, the rectangle's box is sorted.
  LTItem rect = one(ArenaItem{ArenaRect{Rect{10, 0, 0, 5}, {}}});
  EXPECT_EQ(rect.get_if<LTRect>()->bbox(), (PlaneBox{0, 0, 10, 5}));
  // Unlike the box, the corners keep the drawing order: with x0 = 10, x1 = 0, y0 = 0 and y1 = 5
  // they run (x0,y0), (x1,y0), (x1,y1), (x0,y1).
  EXPECT_EQ(rect.get_if<LTRect>()->curve.pts,
            (std::vector<Point>{{10, 0}, {0, 0}, {0, 5}, {10, 5}}));

  // A figure keeps the box of its own rectangle, whatever its children cover.
  const ArenaItem children[] = {ArenaItem{ArenaRect{Rect{-50, -50, 500, 500}, {}}}};
  ArenaFigure figure{text("Fm0"), FigureBox{0, 0, 10, 20}, Matrix{1, 0, 0, 1, 5, 5}, children, 1};
  LTItem fig = one(ArenaItem{figure});
  const LTFigure* f = fig.figure();
  ASSERT_NE(f, nullptr);
  // The box 0,0 to 10,20 is moved by the matrix's translation of 5,5, giving 5,5 to 15,25. The
  // child reaching from -50 to 500 does not widen it.
  EXPECT_EQ(f->bbox(), (PlaneBox{5, 5, 15, 25}));
  EXPECT_EQ(f->container.items.size(), 1u);
}

TEST_F(MaterializeTest, PagesOutliveTheArenaAndShareTheirDash) {
  const double dash[] = {3, 1};
  ArenaPathStyle style;
  style.dashing_style = ArenaDash{*arena_.intern_dash(dash), 0.5};
  style.stroking_color = color({0.25});
  // Both lines copy the same style, so they name the same interned dash; the sharing check below
  // depends on that.
  const ArenaItem items[] = {ArenaItem{char_record()}, ArenaItem{ArenaLine{{0, 0}, {1, 1}, style}},
                             ArenaItem{ArenaLine{{2, 2}, {3, 3}, style}}};
  const ArenaPage records{3, Rect{0, 0, 100, 200}, 0.0, items};
  Result<LTPage> page = materialize(records, arena_.context());
  ASSERT_TRUE(page);
  // The reset comes after materializing and before the checks, so a value still pointing into the
  // arena would show up as wrong below.
  arena_.reset();
  (void)arena_.intern("overwrite");  // reuses what the old texts occupied
  const auto& got = page->container.items;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(page->pageid, 3);
  EXPECT_EQ(page->bbox(), (PlaneBox{0, 0, 100, 200}));
  EXPECT_EQ(got[0].get_if<LTChar>()->text, "x");
  EXPECT_EQ(got[0].get_if<LTChar>()->fontname(), "Font");
  const LTCurve& a = got[1].get_if<LTLine>()->curve;
  const LTCurve& b = got[2].get_if<LTLine>()->curve;
  EXPECT_EQ(a.stroking_color, ColorComponents{0.25});
  ASSERT_TRUE(a.dashing_style && b.dashing_style);
  EXPECT_EQ(a.dashing_style->pattern, DashArray({3, 1}));
  EXPECT_EQ(a.dashing_style->phase, 0.5);
  // One array for the page, whatever the number of paths painted with it.
  EXPECT_TRUE(a.dashing_style->pattern.shares(b.dashing_style->pattern));
  // Copies share it too, and compare equal as before.
  const LTPage copy = *page;
  EXPECT_TRUE(copy.container.items[1].get_if<LTLine>()->curve.dashing_style->pattern.shares(
      a.dashing_style->pattern));
}

TEST_F(MaterializeTest, CharactersOfARunShareOneStyle) {
  const ArenaChar first = char_record();
  ArenaChar second = char_record();
  second.text = text("y");
  second.mcid = 9;  // the marked-content id is the character's own
  ArenaChar red = char_record();
  red.ncolor = color({1, 0, 0});
  // The red record sits between the two matching ones on purpose: reusing only the previous
  // character's style would build a second object for the last one and fail the pointer
  // comparison.
  const ArenaItem items[] = {ArenaItem{first}, ArenaItem{red}, ArenaItem{second},
                             ArenaItem{ArenaLine{{0, 0}, {1, 1}, {}}}};
  const ArenaPage records{1, Rect{0, 0, 100, 200}, 0.0, items};
  Result<LTPage> page = materialize(records, arena_.context());
  ASSERT_TRUE(page);
  const auto& got = page->container.items;
  const LTChar* a = got[0].get_if<LTChar>();
  const LTChar* r = got[1].get_if<LTChar>();
  const LTChar* b = got[2].get_if<LTChar>();
  EXPECT_EQ(a->style().get(), b->style().get());  // back again after another style
  EXPECT_NE(a->style().get(), r->style().get());
  EXPECT_EQ(r->non_stroking_color(), (ColorComponents{1, 0, 0}));
  EXPECT_EQ(b->text, "y");
  EXPECT_EQ(b->mcid(), 9);
  EXPECT_FALSE(a->mcid());

  // The parts the analysis takes in: the same characters and other items, apart.
  Result<MaterializedParts> parts = materialize_parts(records, arena_.context());
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->page.pageid, 1);
  EXPECT_EQ(parts->page.bbox(), page->bbox());
  // The page here carries only its own data such as id and box; its items are handed over in chars
  // and others.
  EXPECT_TRUE(parts->page.container.items.empty());
  ASSERT_EQ(parts->chars.size(), 3u);
  ASSERT_EQ(parts->others.size(), 1u);
  // The three characters come before the line in the records, so the same index finds a character
  // in both results.
  for (std::size_t i = 0; i < 3; ++i) {
    const LTChar& made = *got[i].get_if<LTChar>();
    EXPECT_EQ(parts->chars[i].text, made.text);
    EXPECT_EQ(parts->chars[i].bbox(), made.bbox());
    // Styles are dereferenced to compare them by value, since two separate materializing calls
    // need not share objects.
    EXPECT_EQ(*parts->chars[i].style(), *made.style());
  }
  EXPECT_EQ(parts->others[0].kind(), LTItemKind::Line);
}

TEST_F(MaterializeTest, KeysOfAnotherPageAreErrors) {
  ArenaChar record = char_record();
  // The record still holds ids from before the reset and nothing is interned afterwards, so they
  // must be reported as an error value instead of resolving to some text or colour.
  arena_.reset();
  Result<LTItem> out = materialize_item(ArenaItem{record}, arena_.context());
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind(), PdfError::Kind::InvalidArgument);
}

}  // namespace
}  // namespace kordune
