/*
 * Feeds CMap program text to the parser and checks the resulting map by decoding bytes with it.
 * What the map holds can come from the text, from values supplied beside it, from another map
 * named by usecmap or, if the text yields nothing, from the map name alone. The tests fix the
 * order in which these sources count. The result is a variant, so some tests also check which kind
 * of map was chosen.
 */
#include "core/font/embedded_cmap.h"

#include <gtest/gtest.h>

#include "font/test_bytes.h"

namespace kordune {
namespace {

using Cids = std::vector<std::uint32_t>;

// The info fields are, in order, a map name, a writing mode and the name of a map to build on. An
// empty field leaves the matter to the text.
DynCMap parse(std::string_view text, EmbeddedCMapInfo info = {}) {
  return parse_embedded_cmap(testing::as_bytes(text), info);
}
Cids decode(const DynCMap& cmap, std::string_view bytes) {
  return decode_all(cmap, testing::as_bytes(bytes));
}

constexpr std::string_view kCustom = R"(%!PS-Adobe-3.0 Resource-CMap
/CIDInit /ProcSet findresource begin 12 dict begin begincmap
/CIDSystemInfo 3 dict dup begin /Registry (Adobe) def /Ordering (Japan1) def
/Supplement 2 def end def
/CMapName /Custom-H def /CMapType 1 def
2 begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange
1 begincidchar <8145> 633 endcidchar
2 begincidrange <20> <7E> 1 <8140> <8144> 600 endcidrange
endcmap CMapName currentdict /CMap defineresource pop end end
)";

// The text maps 20 to CID 1, so A (41) is 0x21 further and gives 0x22. Code 81 45 lies just past
// the two-byte range and has its own entry. Code 81 50 is unmapped but still takes two bytes,
// which leaves "!" to be read alone as CID 2.
TEST(EmbeddedCMapTest, CodespaceCidcharCidrange) {
  DynCMap dyn = parse(kCustom);
  ASSERT_TRUE(std::holds_alternative<CMap>(dyn));
  const CMap& cmap = std::get<CMap>(dyn);
  EXPECT_EQ(cmap.name(), "Custom-H");
  EXPECT_FALSE(cmap.is_vertical());
  EXPECT_EQ(cmap.codespace_ranges().size(), 2u);
  // A: one byte; 81 40 and 81 44: range; 81 45: explicit; 81 50: code space only (CID 0).
  EXPECT_EQ(decode(dyn, "A\x81\x40\x81\x44\x81\x45\x81\x50!"), (Cids{0x22, 600, 604, 633, 0, 2}));
}

// A mode given beside the text beats WMode in the text, which in turn beats the ending of the
// name. A name given beside the text also replaces the one in the text.
TEST(EmbeddedCMapTest, WritingMode) {
  struct Case {
    std::string_view text;
    EmbeddedCMapInfo info;
    bool vertical;
  };
  const Case cases[] = {
      {"/CMapName /X-V def", {}, true},
      {"/CMapName /X-V def /WMode 0 def", {}, false},
      {"/CMapName /X-H def /WMode 1 def", {}, true},
      {"/WMode 1 def", {std::nullopt, 0, std::nullopt}, false},
      {"/CMapName /X-H def", {"Y-V", std::nullopt, std::nullopt}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_vertical(parse(c.text, c.info)), c.vertical) << c.text;
}

TEST(EmbeddedCMapTest, UsecmapAddsTheNamedMapBehindOwnEntries) {
  DynCMap dyn = parse(
      "/Identity-H usecmap /CMapName /Mine def "
      "begincidrange <0010> <0011> 500 endcidrange");
  // The map's own range answers for 00 10 and 00 11, and only 12 34 falls through to the identity
  // map.
  EXPECT_EQ(decode(dyn, std::string("\x00\x10\x00\x11\x12\x34", 6)), (Cids{500, 501, 0x1234}));
  DynCMap by_dict = parse("", {std::nullopt, std::nullopt, "OneByteIdentityH"});
  EXPECT_EQ(decode(by_dict, "\x05\xFF"), (Cids{5, 255}));
  DynCMap unknown = parse("/Adobe-Foo-H usecmap");
  EXPECT_EQ(decode(unknown, "\x00\x41"), Cids{});
}

// A known two-byte CJK name gives a map that uses the code itself as CID, so 30 42 becomes 0x3042.
// An unrecognised name gives a map that decodes nothing.
TEST(EmbeddedCMapTest, NothingParsedFallsBackToTheName) {
  EXPECT_TRUE(std::holds_alternative<IdentityCMap>(parse("garbage", {"Identity-V", {}, {}})));
  EXPECT_TRUE(is_vertical(parse("garbage", {"Identity-V", {}, {}})));
  EXPECT_EQ(decode(parse("", {"UniJIS-UCS2-H", {}, {}}), "\x30\x42"), (Cids{0x3042}));
  EXPECT_EQ(decode(parse("", {"Custom-H", {}, {}}), "\x30\x42"), Cids{});
}

// A three-byte range could span 16777216 codes. The entry is cut to end at 00 FF FF, which keeps
// 65536 of them, so 01 00 00 no longer matches.
TEST(EmbeddedCMapTest, HugeCidrangeIsClipped) {
  DynCMap dyn = parse("begincidrange <000000> <FFFFFF> 0 endcidrange");
  const CMap& cmap = std::get<CMap>(dyn);
  ASSERT_EQ(cmap.range_entries().size(), 1u);
  EXPECT_EQ(cmap.range_entries()[0].end, std::string("\x00\xFF\xFF", 3));
  EXPECT_EQ(decode(dyn, std::string("\x00\xFF\xFF\x01\x00\x00", 6)), (Cids{0xFFFF}));
}

TEST(EmbeddedCMapTest, NamedMaps) {
  EXPECT_TRUE(std::holds_alternative<IdentityCMapByte>(cmap_for_name("OneByteIdentityV")));
  EXPECT_TRUE(is_vertical(cmap_for_name("OneByteIdentityV")));
  EXPECT_TRUE(std::holds_alternative<IdentityCMap>(cmap_for_name("DLIdent-H")));
  DynCMap cjk = cmap_for_name("90ms-RKSJ-V");
  EXPECT_TRUE(is_vertical(cjk));
  EXPECT_EQ(std::get<CMap>(cjk).name(), "90ms-RKSJ-V");
  // The code 82 A0 takes two bytes, and the lone 41 left at the end yields no CID.
  EXPECT_EQ(decode(cjk, "\x82\xA0\x41"), (Cids{0x82A0}));
  DynCMap other = cmap_for_name("Adobe-Foo-V");
  EXPECT_TRUE(is_vertical(other));
  EXPECT_EQ(decode(other, "\x82\xA0"), Cids{});
}

}  // namespace
}  // namespace kordune
