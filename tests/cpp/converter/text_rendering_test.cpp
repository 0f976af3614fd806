// Characters from text-showing operators, run through builder PDFs and the page aggregator
// without layout analysis, so the page's items are its characters in drawing order. Expected
// boxes follow from the standard metrics: Courier advances 600 per 1000, Helvetica "H" 722,
// "e" 556, "l" 222, "o" 556; fonts without a descriptor have the descent -0.25 em.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/layout_page_support.h"
#include "core/converter/base/pdf_table_collector.h"
#include "core/converter/base/text_rendering.h"

namespace kordune {
namespace {

using converter_test::chars_of;
using converter_test::kStandardFonts;
using converter_test::layout_first_page;
using converter_test::one_page_pdf;

constexpr double kEps = 1e-9;

struct Expected {
  std::string text;
  double x0, y0, x1, y1;
};

void expect_chars(const std::vector<LTChar>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_NEAR(got[i].x0(), want[i].x0, kEps);
    EXPECT_NEAR(got[i].y0(), want[i].y0, kEps);
    EXPECT_NEAR(got[i].x1(), want[i].x1, kEps);
    EXPECT_NEAR(got[i].y1(), want[i].y1, kEps);
  }
}

std::vector<LTChar> page_chars(const std::string& content,
                               std::string_view resources = kStandardFonts,
                               std::string_view page_entries = "") {
  PageArena arena;
  auto page = layout_first_page(arena, one_page_pdf(content, resources, page_entries));
  return page ? chars_of(*page) : std::vector<LTChar>{};
}

TEST(TextRenderingTest, HelveticaAndCourierAtKnownPositions) {
  const std::vector<LTChar> chars =
      page_chars("BT /F1 10 Tf 100 700 Td (Hello) Tj ET BT /F2 12 Tf 72 600 Td (Ab) Tj ET");
  expect_chars(chars, {
                          {"H", 100, 697.5, 107.22, 707.5},
                          {"e", 107.22, 697.5, 112.78, 707.5},
                          {"l", 112.78, 697.5, 115.0, 707.5},
                          {"l", 115.0, 697.5, 117.22, 707.5},
                          {"o", 117.22, 697.5, 122.78, 707.5},
                          {"A", 72, 597, 79.2, 609},
                          {"b", 79.2, 597, 86.4, 609},
                      });
  ASSERT_EQ(chars.size(), 7u);
  const LTChar& h = chars[0];
  EXPECT_EQ(h.fontname(), "Helvetica");
  EXPECT_NEAR(h.size, 10, kEps);
  EXPECT_NEAR(h.adv, 7.22, kEps);
  EXPECT_TRUE(h.upright());
  EXPECT_EQ(h.matrix, (Matrix{1, 0, 0, 1, 100, 700}));
  EXPECT_EQ(chars[6].fontname(), "Courier");
  EXPECT_EQ(chars[6].matrix, (Matrix{1, 0, 0, 1, 79.2, 600}));
  // Default colours: gray 0 in DeviceGray on both sides.
  EXPECT_EQ(h.non_stroking_color(), ColorComponents{0.0});
  EXPECT_EQ(h.stroking_color(), ColorComponents{0.0});
  EXPECT_EQ(h.ncs(), "DeviceGray");
  EXPECT_EQ(h.scs(), "DeviceGray");
  EXPECT_FALSE(h.mcid() || h.tag());
}

TEST(TextRenderingTest, KerningCharacterWordSpacingAndScaling) {
  // Courier at 10 pt and 50% scaling advances 3 per glyph. After "A" the number -500 moves the
  // position by +2.5; every later glyph gets Tc × 0.5 = 1 before it, the space Tw × 0.5 = 1.5
  // after it. The next Tj continues from the position written back, without a spacing first.
  const std::vector<LTChar> chars =
      page_chars("BT /F2 10 Tf 2 Tc 3 Tw 50 Tz 100 100 Td [(A) -500 (B C)] TJ (D) Tj ET");
  expect_chars(chars, {
                          {"A", 100, 97.5, 103, 107.5},
                          {"B", 106.5, 97.5, 109.5, 107.5},
                          {" ", 110.5, 97.5, 113.5, 107.5},
                          {"C", 116, 97.5, 119, 107.5},
                          {"D", 119, 97.5, 122, 107.5},
                      });
}

TEST(TextRenderingTest, RiseRaisesTheBox) {
  expect_chars(page_chars("BT /F2 10 Tf 5 Ts 100 100 Td (A) Tj ET"),
               {{"A", 100, 102.5, 106, 112.5}});
}

TEST(TextRenderingTest, VerticalIdentityVText) {
  // A vertical font without widths: advance -1000, displacement (absent, 880). The box is
  // (-0.5 em, 0.12 em) to (0.5 em, 0.12 em - 1 em) around the origin, which moves down by 1 em.
  const std::string resources =
      "/Font << /V1 << /Type /Font /Subtype /Type0 /BaseFont /Vert /Encoding /Identity-V "
      "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Vert "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >> >>";
  const std::vector<LTChar> chars =
      page_chars("BT /V1 10 Tf 100 500 Td <00410042> Tj ET", resources);
  expect_chars(chars, {{"(cid:65)", 95, 491.2, 105, 501.2}, {"(cid:66)", 95, 481.2, 105, 491.2}});
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_NEAR(chars[0].size, 10, kEps);  // the width, for vertical writing
  EXPECT_NEAR(chars[0].adv, -10, kEps);
  EXPECT_TRUE(chars[0].upright());
}

TEST(TextRenderingTest, RotatedPageTurnsTheBoxes) {
  // /Rotate 90: the page matrix is (0 -1 1 0 0 612), so text space x runs down the page.
  PageArena arena;
  auto page = layout_first_page(
      arena, one_page_pdf("BT /F2 10 Tf 100 700 Td (A) Tj ET", kStandardFonts, "/Rotate 90"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->bbox(), (PlaneBox{0, 0, 792, 612}));
  const std::vector<LTChar> chars = chars_of(*page);
  expect_chars(chars, {{"A", 697.5, 506, 707.5, 512}});
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_FALSE(chars[0].upright());
  EXPECT_NEAR(chars[0].size, 6, kEps);
  EXPECT_EQ(chars[0].matrix, (Matrix{0, -1, 1, 0, 700, 512}));
}

TEST(TextRenderingTest, UserUnitScalesThePage) {
  PageArena arena;
  auto page = layout_first_page(
      arena, one_page_pdf("BT /F2 10 Tf 100 700 Td (A) Tj ET", kStandardFonts, "/UserUnit 2"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->bbox(), (PlaneBox{0, 0, 1224, 1584}));
  const std::vector<LTChar> chars = chars_of(*page);
  expect_chars(chars, {{"A", 200, 1395, 212, 1415}});
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_NEAR(chars[0].size, 20, kEps);
}

TEST(TextRenderingTest, InvisibleTextAdvancesWithoutCharacters) {
  for (const char* mode : {"3", "7"}) {
    SCOPED_TRACE(mode);
    expect_chars(
        page_chars(std::string("BT /F2 10 Tf 100 100 Td ") + mode + " Tr (AB) Tj 0 Tr (C) Tj ET"),
        {{"C", 112, 97.5, 118, 107.5}});
  }
}

TEST(TextRenderingTest, TextWithoutAFontUsesFixedMetrics) {
  // /F9 is not a resource: no font, the operator's name as font name, 0.6 em per code.
  const std::vector<LTChar> chars = page_chars("BT /F9 10 Tf 100 100 Td (A\\007) Tj ET");
  expect_chars(chars, {{"A", 100, 97.5, 106, 107.5}, {"(cid:7)", 106, 97.5, 112, 107.5}});
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].fontname(), "F9");
}

TEST(TextRenderingTest, ColoursAndColourSpaces) {
  const std::vector<LTChar> chars =
      page_chars("BT /F2 10 Tf 0.5 g 1 0 0 RG 100 100 Td (A) Tj ET");
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].non_stroking_color(), ColorComponents{0.5});
  EXPECT_EQ(chars[0].stroking_color(), (ColorComponents{1, 0, 0}));
  EXPECT_EQ(chars[0].ncs(), "DeviceGray");
  EXPECT_EQ(chars[0].scs(), "DeviceRGB");
}

TEST(TextRenderingTest, MarkedContentIdsAndTags) {
  // The outer section has the MCID, the inner one only a tag; many sections without an MCID
  // in between do not hide it.
  std::string content = "/P <</MCID 3>> BDC ";
  for (int i = 0; i < 200; ++i) content += "/Span BMC ";
  content += "BT /F2 10 Tf 100 100 Td (A) Tj ET ";
  for (int i = 0; i < 200; ++i) content += "EMC ";
  content += "BT /F2 10 Tf (B) Tj ET EMC BT /F2 10 Tf (C) Tj ET";
  const std::vector<LTChar> chars = page_chars(content);
  ASSERT_EQ(chars.size(), 3u);
  EXPECT_EQ(chars[0].mcid(), 3);
  EXPECT_EQ(chars[0].tag(), "Span");
  EXPECT_EQ(chars[1].mcid(), 3);
  EXPECT_EQ(chars[1].tag(), "P");
  EXPECT_FALSE(chars[2].mcid() || chars[2].tag());
}

TEST(TextRenderingTest, TableCollectorKeepsNoMarkedContent) {
  const std::string pdf =
      one_page_pdf("/P <</MCID 3>> BDC BT /F2 10 Tf (A) Tj ET EMC", kStandardFonts);
  const std::vector<std::uint8_t> bytes(pdf.begin(), pdf.end());
  auto doc = PDFDocument::new_with_cache(bytes, "", PDFDocument::kCachingOnCapacity);
  ASSERT_TRUE(doc);
  PageIterator pages = PDFPage::create_pages(**doc);
  auto page = pages.next();
  ASSERT_TRUE(page && *page);
  PageArena arena;
  PDFResourceManager manager(true);
  PDFTableCollector device(std::nullopt, 1, arena.context());
  PDFPageInterpreter<PDFTableCollector>(manager, device).process_page(**page, doc->get());
  std::optional<ArenaPage> records = device.take_result();
  ASSERT_TRUE(records);
  EXPECT_FALSE(device.take_result());
  ASSERT_EQ(records->items.size(), 1u);
  const ArenaChar* c = records->items[0].get_if<ArenaChar>();
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->mcid);
  EXPECT_EQ(c->tag, kNoString);
  EXPECT_EQ(arena.resolve(c->text), "A");
  EXPECT_EQ(records->pageid, 1);
}

TEST(TextRenderingTest, TextBeforeThePageAdvancesWithoutRecords) {
  PageArena arena;
  PDFPageAggregator device(std::nullopt, 1, arena.context());
  PDFTextState ts;
  ts.fontsize = 10;
  const std::vector<PDFTextSeqItem> seq = {PDFTextSeqItem::bytes("AB")};
  device.render_string(ts, seq, PDFColorSpace{}, PDFGraphicState());
  EXPECT_EQ(ts.linematrix, (Point{12, 0}));  // two codes of 0.6 em, no font
  device.begin_page(1, Rect{0, 0, 100, 100}, Matrix::identity());
  device.end_page(1);
  auto page = device.get_result();
  ASSERT_TRUE(page);
  EXPECT_TRUE((*page)->container.items.empty());
}

TEST(TextRenderingTest, MirroredTextMatrixIsNotUpright) {
  const std::vector<LTChar> chars = page_chars("BT /F2 10 Tf -1 0 0 1 300 100 Tm (A) Tj ET");
  expect_chars(chars, {{"A", 294, 97.5, 300, 107.5}});
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_FALSE(chars[0].upright());
}

}  // namespace
}  // namespace kordune
