// Type0 fonts: CMaps by name and embedded, CID widths and vertical metrics, and the sources of
// Unicode text (ToUnicode data in its forms, identity names, TrueType programs, the JIS map).
#include <gtest/gtest.h>
#include <zlib.h>

#include "core/font/pdf_cid_font.h"
#include "font/font_dict.h"
#include "font/test_bytes.h"
#include "font/ttf_builder.h"

namespace kordune {
namespace {

using testing::as_bytes;
using testing::font_dict;
using Cids = std::vector<std::uint32_t>;

// Passes `true` for the Type0 flag, with no fallback name and no override map, so text can come
// only from the dictionary, the ToUnicode data or the TrueType program.
PDFCIDFont type0(const Dict& spec, std::string_view tounicode = {},
                 std::span<const std::uint8_t> ttf = {}) {
  return PDFCIDFont::new_with_ttf_and_cid2unicode(spec, as_bytes(tounicode), ttf, true,
                                                  std::nullopt, nullptr);
}
// Takes no TrueType program; tests that need one build the Dict themselves and use the overload
// above.
PDFCIDFont type0(std::string_view dict, std::string_view tounicode = {}) {
  return type0(font_dict(dict), tounicode);
}

// Decodes to CIDs first and asks for text by CID, so it covers the whole way from bytes to text. A
// CID without text shows as "?".
std::string text_of(const PDFCIDFont& font, std::string_view bytes) {
  std::string out;
  for (std::uint32_t cid : font.decode(as_bytes(bytes))) out += font.to_unichr(cid).value_or("?");
  return out;
}

TEST(PDFCIDFontType0Test, IdentityHorizontalWidths) {
  // W mixes both forms: the list gives CIDs 1 and 2 the widths 500 and 600, and the range gives 10
  // to 20 the width 700. CID 21 lies just past the range and gets DW.
  PDFCIDFont font = type0(
      "<< /Encoding /Identity-H /DW 500 /W [1 [500 600] 10 20 700] "
      "/DW2 [900 -1100] >>");
  EXPECT_FALSE(font.is_vertical());
  // The third byte has no partner and is dropped.
  EXPECT_EQ(font.decode(as_bytes("\x01\x02\x03")), (Cids{0x0102}));
  EXPECT_EQ(font.cid2unicode(), nullptr);
  EXPECT_DOUBLE_EQ(font.char_width(1), 0.5);
  EXPECT_DOUBLE_EQ(font.char_width(2), 0.6);
  EXPECT_DOUBLE_EQ(font.char_width(15), 0.7);
  EXPECT_DOUBLE_EQ(font.char_width(21), 0.5);
  EXPECT_EQ(font.default_width(), 500);  // DW2 is for vertical fonts only
  EXPECT_EQ(font.char_disp(2), (CharDisp{CharDisp::Horizontal{0.6}}));
}

TEST(PDFCIDFontType0Test, WithoutEncodingCodesAreTwoByteIdentities) {
  const std::string tounicode =
      "1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "2 beginbfchar <0001> <0041> <0102> <0042> endbfchar";
  for (const char* dict :
       {"<< >>", "<< /Encoding null >>", "<< /Encoding /Identity-H >>", "<< /W [1 [500]] >>"}) {
    PDFCIDFont font = type0(dict, tounicode);
    EXPECT_FALSE(font.is_vertical()) << dict;
    // Five bytes make two codes and a leftover. The length is explicit because the data starts
    // with a zero byte.
    EXPECT_EQ(font.decode(as_bytes(std::string_view("\x00\x01\x01\x02\x03", 5))),
              (Cids{1, 0x0102}))
        << dict;
    EXPECT_EQ(text_of(font, std::string_view("\x01\x02\x00\x01", 4)), "BA") << dict;
  }
}

TEST(PDFCIDFontType0Test, WArrays) {
  struct Case {
    const char* w;
    std::vector<std::pair<std::uint32_t, std::optional<double>>> widths;
  };
  // A list belongs to the number directly before it, so in [1 2 [500]] the 1 is dropped and CID 2
  // gets 500. A list with no number before it is skipped, as are numbers left over at the end.
  // Reals are cut to whole CIDs, so 1.9 2.9 means 1 to 2. A name inside a list has no width but
  // uses up its CID.
  const Case cases[] = {
      {"[5 [300 /x 400]]", {{5, 300}, {6, std::nullopt}, {7, 400}}},
      {"[1 2 [500]]", {{2, 500}, {1, std::nullopt}}},
      {"[3 1 700]", {{1, std::nullopt}, {3, std::nullopt}}},  // first above last: nothing
      {"[-5 -1 250]", {{0, 250}, {1, std::nullopt}}},         // negatives become CID 0
      {"[1.9 2.9 250]", {{1, 250}, {2, 250}, {3, std::nullopt}}},
      {"[[100] 4 [200] 5 6]", {{0, std::nullopt}, {4, 200}, {5, std::nullopt}}},
      {"[1 [100] 1 [200]]", {{1, 200}}},  // a later entry replaces an earlier one
  };
  for (const Case& c : cases) {
    PDFCIDFont font = type0(std::string("<< /Encoding /Identity-H /W ") + c.w + " >>");
    for (const auto& [cid, width] : c.widths) {
      auto it = font.widths().find(cid);
      // A CID without an entry and one stored without a width compare alike here.
      EXPECT_EQ(it == font.widths().end() ? std::nullopt : it->second, width) << c.w << " " << cid;
    }
  }
}

TEST(PDFCIDFontType0Test, HugeWidthRangesAreClipped) {
  // One range could name over four billion CIDs, so each is cut to its first 65536. The two here
  // keep 0 to 65535 and 100000 to 165535, and CID 65536 falls in the gap between them and gets the
  // default.
  PDFCIDFont font = type0("<< /Encoding /Identity-H /W [0 4294967295 500 100000 4000000000 7] >>");
  EXPECT_EQ(font.widths().size(), 2u * 65536u);
  EXPECT_DOUBLE_EQ(font.char_width(65535), 0.5);
  EXPECT_DOUBLE_EQ(font.char_width(65536), 1.0);
  EXPECT_DOUBLE_EQ(font.char_width(100000 + 65535), 0.007);
  // However many ranges there are, one array expands to at most 4 full ranges' worth.
  std::string w = "<< /Encoding /Identity-H /W [";
  // Ten adjoining ranges of exactly 65536 CIDs, none clipped by itself. The limit on the whole
  // array keeps the first four, so CID 262144 is the first one without a width.
  for (int i = 0; i < 10; ++i)
    w += std::to_string(i * 65536) + " " + std::to_string(i * 65536 + 65535) + " 5 ";
  PDFCIDFont many = type0(w + "] >>");
  EXPECT_EQ(many.widths().size(), 4u * 65536u);
  EXPECT_DOUBLE_EQ(many.char_width(4 * 65536), 1.0);
}

TEST(PDFCIDFontType0Test, IdentityVerticalMetrics) {
  PDFCIDFont plain = type0("<< /Encoding /Identity-V >>");
  EXPECT_TRUE(plain.is_vertical());
  // Without DW2 the advance is -1000 and the vertical position 880. The horizontal position stays
  // unset, since DW2 has no number for it.
  EXPECT_EQ(plain.default_width(), -1000);
  EXPECT_EQ(plain.default_disp(), (PDFCIDFont::Disp{std::nullopt, 880}));
  EXPECT_EQ(plain.decode(as_bytes("\x01\x02\x03")), (Cids{0x0102}));
  EXPECT_EQ(plain.char_disp(5), (CharDisp{CharDisp::Vertical{std::nullopt, 880}}));

  // DW2 lists the position first and the advance second. In W2 the advance comes first and the two
  // position numbers follow, so CID 1 advances by -500 and has the displacement 250, 800.
  PDFCIDFont font = type0(
      "<< /Encoding /Identity-V /DW2 [900 -1100] /W [1 [500]] "
      "/W2 [1 [-500 250 800] 10 12 -900 300 700] >>");
  EXPECT_EQ(font.default_width(), -1100);
  EXPECT_EQ(font.default_disp(), (PDFCIDFont::Disp{std::nullopt, 900}));
  EXPECT_DOUBLE_EQ(font.char_width(1), -0.5);  // the vertical advance of W2, not W's width
  EXPECT_EQ(font.char_disp(1), (CharDisp{CharDisp::Vertical{250, 800}}));
  EXPECT_DOUBLE_EQ(font.char_width(11), -0.9);
  EXPECT_EQ(font.char_disp(12), (CharDisp{CharDisp::Vertical{300, 700}}));
  EXPECT_DOUBLE_EQ(font.char_width(5), -1.1);
  EXPECT_EQ(font.char_disp(5), (CharDisp{CharDisp::Vertical{std::nullopt, 900}}));

  // The unusable DW2 leaves the defaults in place. A skipped triple still uses up its CID, so -600
  // belongs to CID 2 and not to CID 1.
  PDFCIDFont bad = type0("<< /Encoding /Identity-V /DW2 [/a] /W2 [1 [-500 /x 800 -600 1 2]] >>");
  EXPECT_EQ(bad.default_width(), -1000);
  EXPECT_DOUBLE_EQ(bad.char_width(1), -1.0);  // its triple holds a name: skipped
  EXPECT_DOUBLE_EQ(bad.char_width(2), -0.6);
}

TEST(PDFCIDFontType0Test, NamedCMaps) {
  EXPECT_EQ(type0("<< /Encoding /UniJIS-UCS2-H >>").decode(as_bytes("\x30\x42")), (Cids{0x3042}));
  EXPECT_TRUE(type0("<< /Encoding /90ms-RKSJ-V >>").is_vertical());
  // An unknown CMap name decodes nothing instead of falling back to two-byte identity.
  EXPECT_EQ(type0("<< /Encoding /Adobe-Foo-H >>").decode(as_bytes("\x30\x42\x41")), Cids{});
  EXPECT_EQ(type0("<< /Encoding /OneByteIdentityH >>").decode(as_bytes("\x30\x42")),
            (Cids{0x30, 0x42}));
  // The string spells a known CMap, but only a name object selects one.
  EXPECT_EQ(type0("<< /Encoding (Identity-H) >>").decode(as_bytes("\x30\x42")), Cids{});
  // Japanese fonts without ToUnicode data get the built-in JIS map.
  PDFCIDFont jis = type0(
      "<< /Encoding /H /CIDSystemInfo << /Registry ( Adobe ) "
      "/Ordering (Japan1) /Supplement 2 >> >>");
  EXPECT_EQ(text_of(jis, "\x24\x22\x25\x74"), "\u3042\u30F4");
}

// <D835DC00> is a surrogate pair for the single character U+1D400, while <00660069> is two
// characters for one code. The first range counts up from its target, so <0011> gives "B"; the
// second lists a target for each code.
constexpr std::string_view kToUnicode = R"(/CIDInit /ProcSet findresource begin
12 dict begin begincmap /CMapName /Adobe-Identity-UCS def
1 begincodespacerange <0000> <FFFF> endcodespacerange
3 beginbfchar
<0003> <0020>
<0004> <D835DC00>
<0005> <00660069>
endbfchar
2 beginbfrange
<0010> <0012> <0041>
<0020> <0021> [<0061> <D83DDE00>]
endbfrange
endcmap end end
)";

// The ToUnicode forms, each also written on one line.
TEST(PDFCIDFontType0Test, ToUnicodeForms) {
  // Replacing the line breaks with spaces shows that reading does not depend on them.
  std::string one_line(kToUnicode);
  for (char& c : one_line) {
    if (c == '\n') c = ' ';
  }
  for (std::string_view tounicode : {kToUnicode, std::string_view(one_line)}) {
    PDFCIDFont font = type0("<< /Encoding /Identity-H >>", tounicode);
    // Fourteen bytes make seven codes, with the length given because of the zero bytes. <0030> is
    // in the code space but has no mapping, hence the final "?".
    EXPECT_EQ(text_of(font, std::string_view("\x00\x03\x00\x04\x00\x05\x00\x11\x00\x20\x00\x21"
                                             "\x00\x30",
                                             14)),
              " \U0001D400fiBa\U0001F600?");
  }
}

TEST(PDFCIDFontType0Test, UnicodeSources) {
  // An identity ToUnicode name.
  PDFCIDFont named = type0("<< /Encoding /Identity-H /ToUnicode /Identity-H >>");
  EXPECT_EQ(named.to_unichr(0x263A), "\u263A");
  // ToUnicode data without mappings falls through to the TrueType program of an Adobe-Identity
  // font, whose glyph indices are the CIDs.
  testing::Bytes ttf = testing::ttf_with_cmap(
      {{3, 1, testing::format4({{0x41, 0x42, -0x40, {}}, {0xFFFF, 0xFFFF, 1, {}}})}});
  Dict spec = font_dict(
      "<< /Encoding /Identity-H /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) >> >>");
  PDFCIDFont from_ttf = type0(spec, "begincmap endcmap", ttf);
  EXPECT_EQ(from_ttf.to_unichr(1), "A");
  EXPECT_EQ(from_ttf.to_unichr(2), "B");
  // A TrueType program whose cmap cannot be read gives no map.
  testing::Bytes broken(ttf.begin(), ttf.begin() + 40);
  EXPECT_EQ(type0(spec, {}, broken).unicode_map(), nullptr);
  // Other collections do not read the TrueType program.
  Dict japan = font_dict(
      "<< /Encoding /Identity-H /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Korea1) >> >>");
  // The program is the intact one that worked above, so only the ordering Korea1 can account for
  // the missing map.
  EXPECT_EQ(type0(japan, {}, ttf).unicode_map(), nullptr);
}

// Makes zlib data, the format that FlateDecode reads. `size` starts as the upper bound and
// compress sets it to the real length, so the string has to be cut afterwards.
std::string deflate(std::string_view text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
           text.size());
  out.resize(size);
  return out;
}

// A Type0 font whose Encoding is an embedded CMap: codes map to other CIDs, widths are by CID
// and the ToUnicode map is by code.
constexpr std::string_view kEmbeddedCMap = R"(/CIDInit /ProcSet findresource begin
12 dict begin begincmap /CMapName /Custom def /CMapType 1 def
1 begincodespacerange <00> <FF> endcodespacerange
2 begincidchar <20> 1 <41> 50 endcidchar
1 begincidrange <61> <7A> 100 endcidrange
endcmap end end
)";

// Puts `content` unchanged into the Encoding stream, so the caller must compress it to match any
// Filter in `stream_entries`. The widths are keyed by the CIDs that kEmbeddedCMap produces: 1, 50
// and 100 to 125.
Dict embedded_cmap_font(std::string_view content, std::string_view stream_entries) {
  Dict spec = font_dict(
      "<< /W [1 [250] 50 [700] 100 125 500] /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) >> >>");
  Dict attrs = font_dict(std::string("<< /Type /CMap ") + std::string(stream_entries) + " >>");
  spec.set("Encoding", PDFObject(PDFStream(attrs, testing::Bytes(content.begin(), content.end()))));
  return spec;
}

TEST(PDFCIDFontType0Test, EmbeddedCMap) {
  const std::string tounicode =
      "beginbfchar <20> <0020> <41> <0041> endbfchar beginbfrange <61> <7A> <0061> endbfrange";
  // The same CMap is given as plain data, with a filter name and with a filter array; all three
  // must behave alike.
  for (const Dict& spec : {embedded_cmap_font(kEmbeddedCMap, "/CMapName /Custom"),
                           embedded_cmap_font(deflate(kEmbeddedCMap), "/Filter /FlateDecode"),
                           embedded_cmap_font(deflate(kEmbeddedCMap), "/Filter [/FlateDecode]")}) {
    PDFCIDFont font = type0(spec, tounicode);
    // 0x41 maps to 50 and 0x20 to 1. 0x62 is the second code of the range from 0x61, so it gives
    // 100 + 1.
    EXPECT_EQ(font.decode(as_bytes("A b")), (Cids{50, 1, 101}));
    // ToUnicode is keyed by code but to_unichr is asked by CID, so the font must relate the two:
    // "z" is code 0x7A and CID 125, and must come back as "z".
    EXPECT_EQ(text_of(font, "A bz"), "A bz");
    EXPECT_DOUBLE_EQ(font.char_width(50), 0.7);
    EXPECT_DOUBLE_EQ(font.char_width(101), 0.5);
    EXPECT_FALSE(font.is_vertical());
  }
  // The stream's decoded data, when it holds some, is what is read.
  Dict decoded = embedded_cmap_font("garbage", "/Filter /FlateDecode");
  // The raw bytes are not valid Flate data, so the mappings can come only from this field, which
  // is set in place on the stream inside the dictionary.
  decoded.get("Encoding")->stream_if()->data =
      testing::Bytes(kEmbeddedCMap.begin(), kEmbeddedCMap.end());
  EXPECT_EQ(type0(decoded).decode(as_bytes("A")), (Cids{50}));
}

TEST(PDFCIDFontType0Test, EmbeddedCMapWithUsecmapAndVerticalMode) {
  // usecmap brings in the two-byte identity mapping, and the range then replaces it for 0x0041 and
  // 0x0042 only. 0x1234 therefore keeps its own value as CID.
  Dict spec = embedded_cmap_font(
      "/Identity-V usecmap begincidrange <0041> <0042> 900 "
      "endcidrange",
      "/CMapName /Custom-V /WMode 1");
  PDFCIDFont font = type0(spec, "beginbfrange <0041> <0042> <0058> endbfrange");
  EXPECT_TRUE(font.is_vertical());
  EXPECT_EQ(font.decode(as_bytes(std::string_view("\x00\x41\x12\x34", 4))), (Cids{900, 0x1234}));
  // CID 900 goes back to code 0x0041, which the ToUnicode range maps to 0x0058, "X".
  EXPECT_EQ(font.to_unichr(900), "X");
  // A stream that cannot be read but names a known CMap gets that CMap.
  PDFCIDFont named = type0(embedded_cmap_font("", "/CMapName /Identity-H"));
  EXPECT_EQ(named.decode(as_bytes("\x12\x34")), (Cids{0x1234}));
  // A stream without any usable name or mapping decodes nothing.
  EXPECT_EQ(type0(embedded_cmap_font("junk", "")).decode(as_bytes("\x12\x34")), Cids{});
}

}  // namespace
}  // namespace kordune
