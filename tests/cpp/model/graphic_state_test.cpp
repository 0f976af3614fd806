/*
 * Checks the starting values of the graphic and text states and what their copy methods share. In
 * each copy test a state is filled in and copied, the identities of the shared parts are compared,
 * and then the source is given new values to show that the copy keeps the old ones. The text
 * state's reset is tested between them, since it clears only part of the state.
 */
#include "core/model/graphic_state.h"

#include <gtest/gtest.h>

#include "core/model/text_state.h"

namespace kordune {
namespace {

TEST(GraphicStateTest, NewStateIsBlackHairlineInDeviceGray) {
  const PDFGraphicState gs;
  EXPECT_EQ(gs.linewidth, 0.0);
  EXPECT_FALSE(gs.linecap || gs.linejoin || gs.miterlimit || gs.dash || gs.intent || gs.flatness);
  for (const auto* color : {&gs.scolor, &gs.ncolor}) {
    ASSERT_EQ(color->kind(), Color::Kind::Gray);
    EXPECT_EQ(color->to_vec(), std::vector<double>{0.0});
  }
  for (const auto* cs : {&gs.scs, &gs.ncs}) {
    EXPECT_EQ(cs->name, "DeviceGray");
    EXPECT_EQ(cs->ncomponents, 1u);
  }
}

// A copy shares the dash list, intent and pattern colour instead of duplicating them,
// and stays as it was when the original is given new values.
TEST(GraphicStateTest, CopySharesImmutablePartsAndStaysIndependent) {
  PDFGraphicState gs;
  // The list has two entries here and three in its later replacement, so a write into shared
  // storage would show in the copy.
  gs.dash = std::make_pair(std::vector<double>{3, 1}, 0.5);
  gs.intent = std::string("Perceptual");
  gs.ncolor = Color::pattern_uncolored(Color::gray(0.25), "P0");
  // The table entry is copied into the state, so the later write to ncs.name leaves the predefined
  // table as it was.
  gs.ncs = *lookup_predefined_colorspace("Pattern");
  PDFGraphicState copy = gs.copy();
  EXPECT_EQ(copy, gs);
  // Equal contents would not prove sharing, so the identity of the storage is compared.
  EXPECT_EQ(copy.dash->first.identity(), gs.dash->first.identity());
  EXPECT_EQ(copy.intent->identity(), gs.intent->identity());
  gs.dash = std::make_pair(std::vector<double>{3, 1, 7}, 0.5);
  gs.intent = std::string("Saturation");
  gs.ncolor = Color::gray(1);
  // Unlike the fields above, this one is edited in place, which shows that the copy holds a colour
  // space of its own.
  gs.ncs.name = "DeviceRGB";
  EXPECT_EQ(copy.dash->first, (std::vector<double>{3, 1}));
  EXPECT_EQ(copy.intent, "Perceptual");
  EXPECT_EQ(copy.ncolor.to_vec(), std::vector<double>{0.25});
  EXPECT_EQ(copy.ncs.name, "Pattern");
}

// reset puts back only the two positions, matrix and linematrix. Font name, size, spacing and
// leading keep their values, so code that relies on reset must not expect a fresh state.
TEST(TextStateTest, NewStateAndReset) {
  PDFTextState ts;
  EXPECT_EQ(ts.font, nullptr);
  EXPECT_FALSE(ts.fontname);
  EXPECT_EQ(ts.scaling, 100.0);
  EXPECT_EQ(ts.fontsize, 0.0);
  EXPECT_EQ(ts.render, 0);
  EXPECT_EQ(ts.matrix, (Matrix{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(ts.linematrix, (Point{0, 0}));

  ts.matrix = Matrix{2, 0, 0, 2, 50, 60};
  ts.linematrix = Point{12.5, -3};
  ts.fontsize = 9;
  ts.charspace = 1;
  ts.leading = -14;
  ts.fontname = std::string("F1");
  ts.reset();
  EXPECT_EQ(ts.matrix, Matrix::identity());
  EXPECT_EQ(ts.linematrix, (Point{0, 0}));
  EXPECT_EQ(ts.fontsize, 9);
  EXPECT_EQ(ts.charspace, 1);
  EXPECT_EQ(ts.leading, -14);
  EXPECT_EQ(ts.fontname, "F1");
}

TEST(TextStateTest, CopySharesTheFontAndCopiesTheRest) {
  PDFTextState ts;
  // A share of an ownership block stands in for a font: the state only counts references.
  ts.font = std::shared_ptr<PDFCIDFont>(nullptr, [](PDFCIDFont*) {});
  ts.fontname = std::string("F1");
  ts.fontsize = 12;
  PDFTextState copy = ts.copy();
  // The stored pointer is null, so comparing the pointers themselves would prove nothing. When
  // neither side orders before the other by owner, both share one control block.
  EXPECT_FALSE(copy.font.owner_before(ts.font) || ts.font.owner_before(copy.font));
  // One reference belongs to ts and one to the copy.
  EXPECT_EQ(ts.font.use_count(), 2);
  EXPECT_EQ(copy.fontname->identity(), ts.fontname->identity());
  ts.fontname = std::string("F2");
  ts.fontsize = 10;
  EXPECT_EQ(copy.fontname, "F1");
  EXPECT_EQ(copy.fontsize, 12);
}

}  // namespace
}  // namespace kordune
