/*
 * Checks PDFCIDFont for simple fonts, where each byte is a code, using dictionaries written as PDF
 * text. Decoding turns bytes into codes, and those codes then select text, width and displacement.
 * Text comes from the encoding with its Differences, or from an override map. A width is taken
 * from W, then from FirstChar and Widths, then from the standard font metrics, and last from the
 * default DW, and is scaled to text space.
 */
#include "core/font/pdf_cid_font.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "font/font_dict.h"
#include "font/test_bytes.h"

namespace kordune {
namespace {

using testing::as_bytes;
using testing::font_dict;
using Cids = std::vector<std::uint32_t>;

// Tests that need a fallback name or an override map call new_with_ttf_and_cid2unicode themselves.
PDFCIDFont simple(std::string_view dict) { return PDFCIDFont::make(font_dict(dict)); }

TEST(PDFCIDFontTest, EmptyDictionaryDefaults) {
  PDFCIDFont font = simple("<< >>");
  // The CMap is one alternative of a variant, and std::get throws if another one is held, so this
  // has to stop the test first.
  ASSERT_TRUE(std::holds_alternative<CMap>(font.cmap()));
  EXPECT_FALSE(std::get<CMap>(font.cmap()).has_mappings());
  EXPECT_EQ(font.unicode_map(), nullptr);
  ASSERT_NE(font.cid2unicode(), nullptr);
  EXPECT_EQ(font.cid2unicode()->at(0x27), "\u2019");  // StandardEncoding
  EXPECT_FALSE(font.is_vertical());
  EXPECT_TRUE(font.widths().empty());
  EXPECT_EQ(font.default_width(), 1000);
  EXPECT_EQ(font.default_disp(), (PDFCIDFont::Disp{std::nullopt, 0}));
  EXPECT_EQ(font.get_descent(), -0.25);
  EXPECT_EQ(font.fontname(), std::nullopt);
  EXPECT_EQ(font.hscale(), 0.001);
  EXPECT_EQ(font.decode(as_bytes("a\x01\xFF")), (Cids{0x61, 1, 255}));
  // The default width 1000 times the scale 0.001 gives 1.0.
  EXPECT_EQ(font.char_width(0x61), 1.0);
  EXPECT_EQ(font.char_disp(7), (CharDisp{CharDisp::Horizontal{1.0}}));
  EXPECT_EQ(font.to_unichr(0x41), "A");
  EXPECT_EQ(font.to_unichr(300), std::nullopt);  // beyond one byte: no encoding text
}

TEST(PDFCIDFontTest, FirstCharAndWidths) {
  struct Case {
    const char* dict;
    std::uint32_t code;
    double width;
  };
  // The width at index i belongs to code FirstChar + i, so with FirstChar 32 code 33 gets 333 /
  // 1000. Codes outside the array fall back to DW or its default of 1000. An empty W leaves Widths
  // in use.
  const Case cases[] = {
      {"<< /FirstChar 32 /Widths [250 333] >>", 32, 0.25},
      {"<< /FirstChar 32 /Widths [250 333] >>", 33, 0.333},
      {"<< /FirstChar 32 /Widths [250 333] >>", 34, 1.0},
      {"<< /FirstChar 32.0 /Widths [250 333] >>", 1, 0.333},  // a real FirstChar counts as 0
      {"<< /FirstChar 10 /Widths [/x 500.5] >>", 10, 1.0},    // skipped, but takes its place
      {"<< /FirstChar 10 /Widths [/x 500.5] >>", 11, 0.5005},
      {"<< /FirstChar 10 /Widths [100] /DW 300 >>", 11, 0.3},
      {"<< /W [] /FirstChar 32 /Widths [250] >>", 32, 0.25},
      {"<< /W [65 [700]] /FirstChar 65 /Widths [250] >>", 65, 0.7},  // W first
      {"<< /FirstChar -1 /Widths [1 2] >>", 0xFFFFFFFF, 0.001},      // code arithmetic wraps
      {"<< /FirstChar -1 /Widths [1 2] >>", 0, 0.002},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(simple(c.dict).char_width(c.code), c.width) << c.dict << " " << c.code;
  }
}

TEST(PDFCIDFontTest, EncodingsAndDifferences) {
  // A number in Differences sets the next code and each name then takes one code. 65 gives /B to
  // 65 and /C to 66. 300 does not fit in a byte and leaves the counter at 67.
  PDFCIDFont font = simple(
      "<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B /C 300 /x /f_i] >> >>");
  EXPECT_EQ(font.to_unichr(65), "B");
  EXPECT_EQ(font.to_unichr(66), "C");
  EXPECT_EQ(font.to_unichr(67), "x");  // 300 is skipped: /x and /f_i go to 67 and 68
  EXPECT_EQ(font.to_unichr(68), "fi");
  // Codes that Differences does not touch keep the base encoding, here the euro sign of
  // WinAnsiEncoding.
  EXPECT_EQ(font.to_unichr(0x80), "\u20AC");
  EXPECT_EQ(simple("<< /Encoding /MacRomanEncoding >>").to_unichr(0xCA), "\u00A0");
  // No Differences array: the base encoding alone; no BaseEncoding: StandardEncoding.
  EXPECT_EQ(simple("<< /Encoding << /Differences 5 >> >>").to_unichr(0x60), "\u2018");
  // An encoding of another type gives no code-to-text map, so no byte decodes.
  PDFCIDFont odd = simple("<< /Encoding 7 >>");
  // This is unlike a missing Encoding, which gives StandardEncoding.
  EXPECT_EQ(odd.cid2unicode(), nullptr);
  EXPECT_EQ(odd.decode(as_bytes("abc")), Cids{});
}

// What a font shows and measures for `bytes`: each code's text and width, then its descent and
// name, as one line to compare fonts by.
std::string summary(const PDFCIDFont& font, std::string_view bytes) {
  std::string out;
  for (std::uint32_t cid : font.decode(as_bytes(bytes))) {
    out += fmt::format("{}={}:{} ", cid, font.to_unichr(cid).value_or("?"), font.char_width(cid));
  }
  return out + fmt::format("descent {} name {} vertical {}", font.get_descent(),
                           font.fontname().value_or("-"), font.is_vertical());
}

TEST(PDFCIDFontTest, NullEntriesReadAsAbsent) {
  struct Case {
    const char* with_nulls;
    const char* without;
  };
  // Each pair must behave alike. A null Encoding is the sharpest case: taken as an encoding of
  // another type it would leave no map and decode nothing, and for Symbol it must still select the
  // font's own encoding.
  const Case cases[] = {
      {"<< /BaseFont /Helvetica /Encoding null >>", "<< /BaseFont /Helvetica >>"},
      {"<< /BaseFont /Symbol /Encoding null >>", "<< /BaseFont /Symbol >>"},
      {"<< /FirstChar null /Widths [500 600] /DW null >>", "<< /Widths [500 600] >>"},
      {"<< /BaseFont /B /FontDescriptor null /ToUnicode null >>", "<< /BaseFont /B >>"},
      {"<< /Encoding << /BaseEncoding null /Differences [97 /b] >> >>",
       "<< /Encoding << /Differences [97 /b] >> >>"},
  };
  for (const Case& c : cases) {
    const std::string expected = summary(simple(c.without), "abAB");
    EXPECT_EQ(summary(simple(c.with_nulls), "abAB"), expected) << c.with_nulls;
    // Every byte is a code with text.
    EXPECT_EQ(expected.find('?'), std::string::npos) << expected;
    EXPECT_EQ(simple(c.with_nulls).decode(as_bytes("ab")).size(), 2u) << c.with_nulls;
  }
}

TEST(PDFCIDFontTest, OverrideMapIsShared) {
  // The map wins over the dictionary's encoding: WinAnsiEncoding alone would read 0x41 as "A".
  auto shared = std::make_shared<const Cid2Unicode>(Cid2Unicode{{0x41, "Z"}});
  PDFCIDFont font = PDFCIDFont::new_with_ttf_and_cid2unicode(
      font_dict("<< /Encoding /WinAnsiEncoding >>"), {}, {}, false, std::nullopt, shared);
  // This compares pointers, so the font has to hold the caller's map itself and not a copy.
  EXPECT_EQ(font.cid2unicode(), shared);
  EXPECT_EQ(font.to_unichr(0x41), "Z");
  // With the Type0 flag set the override is ignored, and codes are read as two bytes through
  // Identity-H.
  PDFCIDFont type0 = PDFCIDFont::new_with_ttf_and_cid2unicode(
      font_dict("<< /Encoding /Identity-H >>"), {}, {}, true, std::nullopt, shared);
  EXPECT_EQ(type0.cid2unicode(), nullptr);
  // The explicit length keeps the leading zero byte, which would otherwise end the string.
  EXPECT_EQ(type0.decode(as_bytes(std::string_view("\x00\x41", 2))), (Cids{0x41}));
}

// Without widths, a standard-14 font's width comes from its metrics, looked up by the character
// the code stands for in the font's encoding.
TEST(PDFCIDFontTest, StandardFontWidthsByEncodedCharacter) {
  struct Case {
    const char* dict;
    std::uint32_t code;
    double width;
  };
  // A width of 1.0 shows that the metrics lookup missed and the default was used. Widths covers
  // single codes only: with [100] at 65, code 66 still gets Helvetica's 667 for "B". The metrics
  // also come before DW, so Times-Roman with DW 0 measures 0.333.
  const Case cases[] = {
      {"<< /BaseFont /Helvetica >>", 0x41, 0.667},
      {"<< /BaseFont /Helvetica >>", 0x20, 0.278},
      {"<< /BaseFont /Helvetica,Bold >>", 0x41, 1.0},  // not a metrics name
      {"<< /BaseFont /ABCDEF+Helvetica >>", 0x41, 1.0},
      {"<< /BaseFont /Arial,Bold >>", 0x41, 0.722},
      {"<< /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 0x95, 0.35},  // bullet
      {"<< /BaseFont /Helvetica /Encoding /StandardEncoding >>", 0xB7, 0.35},
      {"<< /BaseFont /Helvetica /Encoding << /Differences [65 /bullet] >> >>", 0x41, 0.35},
      {"<< /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 0x81, 1.0},  // no character
      {"<< /BaseFont /Helvetica /FirstChar 65 /Widths [100] >>", 0x41, 0.1},
      {"<< /BaseFont /Helvetica /FirstChar 65 /Widths [100] >>", 0x42, 0.667},
      {"<< /BaseFont /Symbol >>", 0x61, 0.631},             // alpha, by Symbol's own encoding
      {"<< /BaseFont /Symbol >>", 0x41, 0.722},             // Alpha
      {"<< /BaseFont /Symbol >>", 0x22, 0.713},             // universal
      {"<< /BaseFont /ZapfDingbats >>", 0x21, 0.974},       // a1
      {"<< /BaseFont /ZapfDingbats >>", 0x22, 0.961},       // a2
      {"<< /BaseFont /Times-Roman /DW 0 >>", 0x27, 0.333},  // quoteright in StandardEncoding
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(simple(c.dict).char_width(c.code), c.width) << c.dict << " " << c.code;
  }
}

TEST(PDFCIDFontTest, DescentAndNames) {
  struct Case {
    const char* dict;
    double descent;
    std::optional<std::string> fontname;
  };
  // The descriptor is asked first, and an unusable value falls back on its own: a bad Descent
  // gives -0.25, a bad FontName gives BaseFont. Strings are read as UTF-8, while each byte of a
  // name is one character, so #E9 becomes U+00E9.
  const Case cases[] = {
      {"<< /FontDescriptor << /Descent -200 /FontName /Real >> /BaseFont /Base >>", -0.2, "Real"},
      {"<< /FontDescriptor << /Descent /x >> /BaseFont /Base >>", -0.25, "Base"},
      {"<< /FontDescriptor 5 /BaseFont (Caf\xC3\xA9) >>", -0.25, "Caf\u00E9"},
      {"<< /BaseFont (\xFF\xFE) >>", -0.25, std::nullopt},  // not UTF-8: no name
      {"<< /BaseFont /Caf#E9 >>", -0.25, "Caf\u00E9"},      // a name byte is a character
      {"<< /FontDescriptor << /Descent -212.5 /FontName (\xFF) >> /BaseFont /B >>", -0.2125, "B"},
  };
  for (const Case& c : cases) {
    PDFCIDFont font = simple(c.dict);
    EXPECT_DOUBLE_EQ(font.get_descent(), c.descent) << c.dict;
    EXPECT_EQ(font.fontname(), c.fontname) << c.dict;
  }
  // The fallback name fills in for fontname only; basefont still reports what the dictionary
  // holds, here nothing.
  PDFCIDFont fallback =
      PDFCIDFont::new_with_ttf_and_cid2unicode(font_dict("<< >>"), {}, {}, false, "F1", nullptr);
  EXPECT_EQ(fallback.fontname(), "F1");
  EXPECT_EQ(fallback.basefont(), std::nullopt);
}

// Type3 glyphs are measured in glyph space: FontMatrix, not 1/1000, scales widths and descent.
TEST(PDFCIDFontTest, Type3Fonts) {
  // With a matrix scale of 0.01 the width 50 becomes 0.5 and the descent -20 becomes -0.2. The
  // empty CharProcs does not matter for measuring or decoding.
  PDFCIDFont font = simple(
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 -20 80 90] "
      "/FirstChar 1 /LastChar 2 /Widths [50 75] /FontDescriptor << /Descent -20 >> "
      "/Encoding << /Type /Encoding /Differences [1 /a /bullet] >> /CharProcs << >> >>");
  EXPECT_DOUBLE_EQ(font.char_width(1), 0.5);
  EXPECT_DOUBLE_EQ(font.char_width(2), 0.75);
  EXPECT_DOUBLE_EQ(font.char_width(3), 1.0);  // the default stays 1000/1000
  EXPECT_DOUBLE_EQ(font.hscale(), 0.01);
  EXPECT_DOUBLE_EQ(font.get_descent(), -0.2);
  EXPECT_EQ(font.decode(as_bytes("\x01\x02")), (Cids{1, 2}));
  EXPECT_EQ(font.to_unichr(1), "a");
  EXPECT_EQ(font.to_unichr(2), "\u2022");

  // A matrix of 0.001 equals the usual scale, so 600 measures 0.6 as in other fonts.
  PDFCIDFont usual =
      simple("<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 0 /Widths [600] >>");
  EXPECT_DOUBLE_EQ(usual.char_width(0), 0.6);
  // A FontMatrix that cannot scale leaves the usual 1/1000.
  PDFCIDFont broken = simple("<< /Subtype /Type3 /FontMatrix [0 0 0 0 0 0] /Widths [600] >>");
  // FirstChar is absent and counts as 0, so 600 belongs to code 0.
  EXPECT_DOUBLE_EQ(broken.char_width(0), 0.6);
}

}  // namespace
}  // namespace kordune
