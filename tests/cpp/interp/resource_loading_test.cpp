// Resource loading: fonts built from the Font dictionary (Type0 descendants, ToUnicode and
// Encoding precedence, the document's shared encodings, resolved widths) and XObject streams
// taken from the XObject dictionary.
#include <gtest/gtest.h>

#include <string>

#include "core/interp/font_loading.h"
#include "core/interp/xobject_loading.h"
#include "interp/ops_test_util.h"

namespace kordune {
namespace {

using interp_test::PageRun;

// A ToUnicode CMap mapping the two-byte code 1 to `text` (one ASCII letter).
std::string tounicode_for(char letter) {
  return fmt::format(
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange "
      "<0000> <FFFF> endcodespacerange 1 beginbfchar <0001> <{:04X}> endbfchar endcmap end end",
      static_cast<int>(letter));
}

// Runs an empty page with the given resources and returns the interpreter's fonts.
const FontMap& fonts_of(PageRun& page, std::string_view resources) {
  page.run(resources, "");
  return page.interp.state.fontmap;
}

std::string text_of(const PDFCIDFont& font, std::string_view bytes) {
  std::string out;
  for (std::uint32_t cid :
       font.decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) {
    out += font.to_unichr(cid).value_or("?");
  }
  return out;
}

TEST(ResourceLoadingTest, Type0ToUnicodeOfTheParentWinsOverTheDescendants) {
  struct Case {
    const char* parent_entries;
    const char* text;
  };
  const Case cases[] = {
      {"/ToUnicode 7 0 R", "P"},
      {"", "D"},
  };
  for (const Case& c : cases) {
    PageRun page;
    page.object(5, fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
                               "/DescendantFonts 6 0 R {} >>",
                               c.parent_entries))
        .object(6,
                "[<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /ToUnicode 8 0 R "
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                "/W [1 [500]] >>]")
        .stream(7, "", tounicode_for('P'))
        .stream(8, "", tounicode_for('D'));
    const FontMap& fonts = fonts_of(page, "<< /Font << /F0 5 0 R >> >>");
    ASSERT_EQ(fonts.count("F0"), 1u) << c.parent_entries;
    const PDFCIDFont& font = *fonts.at("F0");
    // The parent's Identity-H reached the descendant: two bytes make one code.
    EXPECT_EQ(text_of(font, std::string("\x00\x01", 2)), c.text) << c.parent_entries;
    EXPECT_EQ(font.char_width(1), 0.5);
    EXPECT_EQ(font.cid2unicode(), nullptr);
  }
}

TEST(ResourceLoadingTest, Type0WithoutUsableDescendantIsBuiltFromItself) {
  for (const char* descendants :
       {"", "/DescendantFonts []", "/DescendantFonts [12]", "/DescendantFonts 99 0 R"}) {
    PageRun page;
    page.object(5, fmt::format("<< /Type /Font /Subtype /Type0 /BaseFont /Whole "
                               "/Encoding /Identity-H {} >>",
                               descendants));
    const FontMap& fonts = fonts_of(page, "<< /Font << /F0 5 0 R >> >>");
    ASSERT_EQ(fonts.count("F0"), 1u) << descendants;
    const PDFCIDFont& font = *fonts.at("F0");
    EXPECT_EQ(font.basefont(), "Whole") << descendants;
    EXPECT_EQ(font.decode({reinterpret_cast<const std::uint8_t*>("\x01\x02"), 2}),
              std::vector<std::uint32_t>{0x0102});
    EXPECT_EQ(font.cid2unicode(), nullptr) << descendants;
  }
}

TEST(ResourceLoadingTest, OnlyTheExactSubtypeType0MakesACompositeFont) {
  for (const char* subtype : {"/Subtype /type0", "/Subtype (Type0)", ""}) {
    PageRun page;
    page.object(
        5, fmt::format("<< /Type /Font {} /BaseFont /Helvetica /Encoding /Identity-H >>", subtype));
    const FontMap& fonts = fonts_of(page, "<< /Font << /F0 5 0 R >> >>");
    ASSERT_EQ(fonts.count("F0"), 1u) << subtype;
    // A simple font gets a code-to-text map from its Encoding entry; a composite font has none.
    ASSERT_NE(fonts.at("F0")->cid2unicode(), nullptr) << subtype;
  }
}

TEST(ResourceLoadingTest, EncodingByReferenceIsSharedThroughTheDocument) {
  PageRun page;
  page.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding 8 0 R >>")
      .object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding 8 0 R >>")
      .object(7,
              "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman "
              "/Encoding << /Differences [65 /B] >> >>")
      .object(8, "<< /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>");
  const FontMap& fonts = fonts_of(page, "<< /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >>");
  ASSERT_EQ(fonts.size(), 3u);
  const PDFCIDFont& f1 = *fonts.at("F1");
  const PDFCIDFont& f2 = *fonts.at("F2");
  const PDFCIDFont& f3 = *fonts.at("F3");
  EXPECT_EQ(text_of(f1, "AC\x80"), "BC\xE2\x82\xAC");  // WinAnsi 0x80 is the euro sign
  EXPECT_EQ(text_of(f3, "AC"), "BC");
  // One map for the encoding object, from the document's cache; a direct encoding has its own.
  EXPECT_EQ(f1.cid2unicode(), f2.cid2unicode());
  EXPECT_NE(f1.cid2unicode(), f3.cid2unicode());
}

TEST(ResourceLoadingTest, WidthsAndDescriptorGivenByReferenceAreResolved) {
  PageRun page;
  page.object(5,
              "<< /Type /Font /Subtype /TrueType /BaseFont /Custom /FirstChar 65 "
              "/LastChar 66 /Widths 6 0 R /FontDescriptor 7 0 R >>")
      .object(6, "[600 700]")
      .object(7, "<< /Type /FontDescriptor /FontName /Custom /Descent -300 /MissingWidth 250 >>");
  const FontMap& fonts = fonts_of(page, "<< /Font << /F1 5 0 R >> >>");
  ASSERT_EQ(fonts.count("F1"), 1u);
  const PDFCIDFont& font = *fonts.at("F1");
  EXPECT_DOUBLE_EQ(font.char_width(65), 0.6);
  EXPECT_DOUBLE_EQ(font.char_width(66), 0.7);
  EXPECT_DOUBLE_EQ(font.get_descent(), -0.3);
}

// What the font F0 of a page shows and measures for `bytes`: each code's text and width, then
// its descent and name. The font is object 5, `entries` added to a Type1 font dictionary (a
// later key replaces an earlier one); beside it: 9 the null object, 10 a ToUnicode stream mapping
// the two-byte code 1 to D and 11 a descendant font using it.
std::string font_summary(std::string_view entries, std::string_view bytes) {
  PageRun page;
  page.object(5, fmt::format("<< /Type /Font /Subtype /Type1 /BaseFont /Custom {} >>", entries))
      .object(9, "null")
      .stream(10, "", tounicode_for('D'))
      .object(11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Desc /ToUnicode 10 0 R "
                  "/W [1 [500]] >>");
  const FontMap& fonts = fonts_of(page, "<< /Font << /F0 5 0 R >> >>");
  if (fonts.count("F0") == 0) return "no font";
  const PDFCIDFont& font = *fonts.at("F0");
  std::string out;
  for (std::uint32_t cid :
       font.decode({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) {
    out += fmt::format("{}={}:{} ", cid, font.to_unichr(cid).value_or("?"), font.char_width(cid));
  }
  return out + fmt::format("descent {} name {}", font.get_descent(),
                           font.fontname().value_or("-"));
}

TEST(ResourceLoadingTest, FontEntriesThatDoNotResolveReadAsAbsent) {
  struct Case {
    const char* broken;  // entries naming missing objects (90 to 99) or null
    const char* absent;  // the same font without them
    std::string_view bytes;
    const char* text;  // the text the font gives for the bytes
  };
  const std::string_view hi = "Hi";
  const std::string_view code1("\x00\x01", 2);
  const Case cases[] = {
      {"/Encoding 99 0 R", "", hi, "Hi"},
      {"/Encoding null", "", hi, "Hi"},
      {"/Encoding 9 0 R", "", hi, "Hi"},
      {"/Encoding 99 0 R /ToUnicode 98 0 R", "", hi, "Hi"},
      {"/BaseFont /Symbol /Encoding 99 0 R", "/BaseFont /Symbol", "ab", "ab"},
      {"/Encoding << /BaseEncoding 99 0 R /Differences 98 0 R >>", "/Encoding << >>", hi, "Hi"},
      {"/FirstChar 32 /Widths 97 0 R", "/FirstChar 32", hi, "Hi"},
      {"/FirstChar 96 0 R /Widths [500 600]", "/Widths [500 600]", "\x01\x02", "??"},
      {"/FontDescriptor 95 0 R", "", hi, "Hi"},
      {"/Subtype /Type0 /Encoding 99 0 R /DescendantFonts [11 0 R]",
       "/Subtype /Type0 /DescendantFonts [11 0 R]", code1, "D"},
      {"/Subtype /Type0 /Encoding null /DescendantFonts [11 0 R]",
       "/Subtype /Type0 /DescendantFonts [11 0 R]", code1, "D"},
      {"/Subtype /Type0 /Encoding /Identity-H /ToUnicode 98 0 R /DescendantFonts [11 0 R]",
       "/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [11 0 R]", code1, "D"},
      {"/Subtype /Type0 /Encoding /Identity-H /ToUnicode 9 0 R /DescendantFonts 94 0 R",
       "/Subtype /Type0 /Encoding /Identity-H", code1, "?"},
      {"/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [11 0 R] /W 93 0 R",
       "/Subtype /Type0 /Encoding /Identity-H /DescendantFonts [11 0 R]", code1, "D"},
  };
  for (const Case& c : cases) {
    const std::string expected = font_summary(c.absent, c.bytes);
    EXPECT_EQ(font_summary(c.broken, c.bytes), expected) << c.broken;
    std::string text;
    for (std::size_t at = expected.find('='); at != std::string::npos;
         at = expected.find('=', at + 1)) {
      text += expected[at + 1];
    }
    EXPECT_EQ(text, c.text) << c.absent << ": " << expected;
  }
}

TEST(ResourceLoadingTest, UnusableFontEntriesAreLeftOut) {
  PageRun page;
  page.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .object(6, "<< /F1 5 0 R /Int 12 /Missing 99 0 R /Name /Helvetica /Arr [5 0 R] >>");
  EXPECT_EQ(fonts_of(page, "<< /Font 6 0 R >>").size(), 1u);
  EXPECT_EQ(fonts_of(page, "<< /Font 12 >>").size(), 0u);
  EXPECT_EQ(fonts_of(page, "<< /Font << /F1 5 0 R >> >>").size(), 1u);

  // Without a document a reference cannot be used; a direct dictionary can.
  FontMap fonts;
  load_fonts(fonts,
             interp_test::parse_dict("<< /Font << /Ref 5 0 R /Direct << /Subtype /Type1 "
                                     "/BaseFont /Courier >> >> >>"),
             nullptr);
  ASSERT_EQ(fonts.size(), 1u);
  EXPECT_EQ(fonts.at("Direct")->fontname(), "Courier");
}

TEST(ResourceLoadingTest, StreamBytesWithoutADocumentAreTakenAsStored) {
  Dict spec = interp_test::parse_dict("<< /Subtype /Type0 >>");
  const std::string cmap = tounicode_for('Z');
  PDFStream tounicode(Dict(), std::vector<std::uint8_t>(cmap.begin(), cmap.end()));
  spec.set("ToUnicode", PDFObject(tounicode));
  const auto bytes = extract_tounicode(spec, nullptr);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), cmap);
  // Decoded data, when the stream holds some, wins over the raw bytes.
  tounicode.data = std::vector<std::uint8_t>{'o', 'k'};
  spec.set("ToUnicode", PDFObject(tounicode));
  EXPECT_EQ(extract_tounicode(spec, nullptr), (std::vector<std::uint8_t>{'o', 'k'}));
  // A name, or a reference without a document, gives nothing.
  spec.set("ToUnicode", PDFObject::name("Identity-H"));
  EXPECT_EQ(extract_tounicode(spec, nullptr), std::nullopt);
  spec.set("FontDescriptor", PDFObject(PDFObjRef{4, 0}));
  EXPECT_EQ(extract_fontfile2(spec, nullptr), std::nullopt);
}

TEST(ResourceLoadingTest, XObjectsAreStreamsGivenDirectlyOrByReference) {
  PageRun page;
  page.stream(5, "/Subtype /Image /Width 1 /Height 1", "x")
      .object(6, "<< /Im1 5 0 R /NotStream 7 0 R /Missing 99 0 R /Int 3 >>")
      .object(7, "<< /Subtype /Image >>");
  // XObjects are loaded as content names them.
  page.run("<< /XObject 6 0 R >>", "/Im1 Do /NotStream Do /Missing Do /Int Do /Absent Do");
  const XObjectMap& xobjects = page.interp.state.xobjmap;
  ASSERT_EQ(xobjects.size(), 1u);
  EXPECT_EQ(xobjects.at("Im1")->rawdata.view(), "x");
  // The listed names that give no XObject are remembered; a name the dictionary does not list
  // costs one lookup and is not.
  EXPECT_EQ(page.interp.state.unusable_xobjects.size(), 3u);
  EXPECT_FALSE(page.interp.state.unusable_xobjects.contains("Absent"));
  // Without a document, direct streams are kept as found.
  Dict resources;
  Dict entries;
  entries.set("Im", PDFObject(PDFStream(Dict(), std::vector<std::uint8_t>{'y'})));
  entries.set("Ref", PDFObject(PDFObjRef{5, 0}));
  resources.set("XObject", PDFObject(std::move(entries)));
  const std::optional<PDFStream> direct = load_xobject(resources, "Im", nullptr);
  ASSERT_TRUE(direct.has_value());
  EXPECT_EQ(direct->rawdata.view(), "y");
  EXPECT_FALSE(load_xobject(resources, "Ref", nullptr).has_value());
}

TEST(ResourceLoadingTest, Jbig2FilterIsRecognisedInAnyCaseAndInArrays) {
  struct Case {
    const char* entries;
    bool jbig2;
  };
  const Case cases[] = {
      {"<< /Filter /JBIG2Decode >>", true},
      {"<< /Filter /jbig2decode >>", true},
      {"<< /Filter [/FlateDecode /Jbig2Decode] >>", true},
      {"<< /Filter /JBIG2 >>", false},
      {"<< /Filter (JBIG2Decode) >>", false},
      {"<< /Filter 5 0 R >>", false},
      {"<< >>", false},
  };
  for (const Case& c : cases) {
    const PDFStream stream(interp_test::parse_dict(c.entries), std::vector<std::uint8_t>{});
    EXPECT_EQ(stream_has_jbig2_filter(stream), c.jbig2) << c.entries;
  }
}

}  // namespace
}  // namespace kordune
