/*
 * Checks how the W and W2 arrays of a CID font expand into maps keyed by CID, through get_widths
 * and get_widths2, and how the mock font measures and names its codes. Numbers wait until they
 * form a complete entry, either a start CID with a list or a range with its values.
 */
#include "core/font/font_widths.h"

#include <gtest/gtest.h>

#include "core/font/mock_pdf_font.h"

namespace kordune {
namespace {

PDFObject::Array items(std::initializer_list<PDFObject> list) { return PDFObject::Array(list); }

TEST(FontWidthsTest, ReferencesGoThroughTheResolver) {
  const PDFObject::Array w = items({PDFObject(1), PDFObject(PDFObjRef{7, 0}), PDFObject(3),
                                    PDFObject(PDFObjRef{8, 0}), PDFObject(500)});
  // Without a resolver references count as null: 1 3 500.
  auto plain = get_widths(w);
  // As a range, 1 3 500 gives CIDs 1, 2 and 3 the width 500.
  EXPECT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain.at(2), 500);
  ObjectResolver resolver = [](const PDFObjRef& ref) -> std::optional<PDFObject> {
    if (ref.objid == 7) return PDFObject(items({PDFObject(250), PDFObject(260)}));
    return std::nullopt;
  };
  // With it: 1 [250 260] gives CIDs 1 and 2, then 3 and 500 stay pending.
  auto resolved = get_widths(w, &resolver);
  EXPECT_EQ(resolved, (std::unordered_map<std::uint32_t, double>{{1, 250}, {2, 260}}));
}

TEST(FontWidthsTest, LeftoverNumbersAreIgnored) {
  EXPECT_TRUE(get_widths(items({PDFObject(1), PDFObject(2)})).empty());
  EXPECT_TRUE(get_widths(items({PDFObject::name("x"), PDFObject(1), PDFObject(2.5)})).empty());
  // CIDs end at 0xFFFFFFFF, so only the first of the three widths has a place. Wrapping round to 0
  // and 1 would give a size of 3.
  EXPECT_EQ(
      get_widths(items({PDFObject(std::int64_t{0xFFFFFFFF}), PDFObject(items({1, 2, 3}))})).size(),
      1u);
}

TEST(FontWidthsTest, Widths2Forms) {
  // A list is read in triples for successive CIDs, here 1 and 2. The range form takes five
  // numbers, so 10 11 -900 3 4 covers CIDs 10 and 11.
  auto metrics = get_widths2(
      items({PDFObject(1), PDFObject(items({-500, 250, 800, -600, 1, 2})), PDFObject(10),
             PDFObject(11), PDFObject(-900), PDFObject(3), PDFObject(4)}));
  EXPECT_EQ(metrics.size(), 4u);
  EXPECT_EQ(metrics.at(1), (VerticalMetrics{-500, 250, 800}));
  EXPECT_EQ(metrics.at(2), (VerticalMetrics{-600, 1, 2}));
  EXPECT_EQ(metrics.at(11), (VerticalMetrics{-900, 3, 4}));
}

TEST(MockPdfFontTest, WidthsAndText) {
  // The last argument is the default width, used for 67, which has no entry, and for 66, whose
  // width is nullopt.
  MockPdfFont font(Dict(), WidthMap{{65, 500}, {66, std::nullopt}}, 0);
  EXPECT_DOUBLE_EQ(font.char_width(65), 0.5);
  EXPECT_DOUBLE_EQ(font.char_width(66), 0.0);
  EXPECT_DOUBLE_EQ(font.char_width(67), 0.0);
  EXPECT_EQ(font.to_unichr(65), "65");
  MockPdfFont wide(Dict(), WidthMap{}, 1000);
  EXPECT_DOUBLE_EQ(wide.char_width(1), 1.0);
  EXPECT_EQ(wide.to_unichr(4294967295u), "4294967295");
}

}  // namespace
}  // namespace kordune
