#include "core/font/truetype_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "font/ttf_builder.h"

namespace kordune {
namespace {

using testing::Bytes;
using testing::Segment;
using Kind = TrueTypeFontError::Kind;

std::optional<std::string> text_of(const UnicodeMap& map, std::uint32_t glyph) {
  return map.get_unichr(glyph);
}

Kind error_kind(const Bytes& font) {
  auto result = create_unicode_map_from_ttf(font);
  EXPECT_FALSE(result.has_value());
  return result ? Kind::InvalidFormat : result.error().kind;
}

TEST(TrueTypeFontTest, DirectoryErrors) {
  EXPECT_EQ(error_kind(Bytes(11, 0)), Kind::IoError);
  EXPECT_EQ(error_kind(Bytes(12, 0)), Kind::CMapNotFound);  // no tables at all
  // Five tables declared, two present and neither is cmap: the two stand, no error.
  Bytes two = testing::ttf_file({{"head", Bytes(4, 0)}, {"glyf", Bytes(4, 0)}}, 5);
  auto font = TrueTypeFont::open(two);
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->tables().size(), 2u);
  EXPECT_EQ(error_kind(two), Kind::CMapNotFound);
}

TEST(TrueTypeFontTest, OnlyUnicodeSubtablesOfKnownFormatsCount) {
  Bytes mac = testing::ttf_with_cmap({{1, 0, testing::format0({{0x41, 3}})}});
  Bytes symbol = testing::ttf_with_cmap({{3, 0, testing::format0({{0x41, 3}})}});
  Bytes format12 = testing::subtable_header(12);
  testing::put32(format12, 0);
  Bytes only12 = testing::ttf_with_cmap({{3, 10, format12}});
  for (const Bytes& font : {mac, symbol, only12}) EXPECT_EQ(error_kind(font), Kind::CMapNotFound);
  for (auto [platform, encoding] : {std::pair{0, 3}, {3, 1}, {3, 10}, {0, 0}}) {
    Bytes font = testing::ttf_with_cmap(
        {{static_cast<std::uint16_t>(platform), static_cast<std::uint16_t>(encoding),
          testing::format0({{0x41, 3}})}});
    auto map = create_unicode_map_from_ttf(font);
    ASSERT_TRUE(map.has_value()) << platform << "/" << encoding;
    EXPECT_EQ(text_of(*map, 3), "A");
  }
}

TEST(TrueTypeFontTest, Format4DeltaSegmentsAndClosingSegment) {
  Bytes font = testing::ttf_with_cmap(
      {{3, 1, testing::format4({{0x41, 0x43, -0x40, {}}, {0xFFFF, 0xFFFF, 1, {}}})}});
  auto map = create_unicode_map_from_ttf(font);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(text_of(*map, 1), "A");
  EXPECT_EQ(text_of(*map, 2), "B");
  EXPECT_EQ(text_of(*map, 3), "C");
  EXPECT_EQ(text_of(*map, 0), "\uFFFF");
  EXPECT_EQ(text_of(*map, 4), std::nullopt);
}

TEST(TrueTypeFontTest, Format4GlyphArrayZeroIgnoresDelta) {
  // Codes 0x61..0x63 read 7, 0, 9 from the glyph array; the delta 2 applies to non-zero values.
  Bytes font = testing::ttf_with_cmap(
      {{3, 1, testing::format4({{0x61, 0x63, 2, {7, 0, 9}}, {0xFFFF, 0xFFFF, 1, {}}})}});
  auto map = create_unicode_map_from_ttf(font);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(text_of(*map, 9), "a");
  EXPECT_EQ(text_of(*map, 11), "c");
  EXPECT_EQ(text_of(*map, 0), "b");  // 0x62 -> glyph 0 (lowest code reaching glyph 0)
  EXPECT_EQ(text_of(*map, 2), std::nullopt);
}

TEST(TrueTypeFontTest, SpaceKeepsItsGlyphOverNoBreakSpace) {
  Bytes font = testing::ttf_with_cmap({{0, 3, testing::format0({{0x20, 3}, {0xA0, 3}})}});
  auto map = create_unicode_map_from_ttf(font);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(text_of(*map, 3), " ");
}

TEST(TrueTypeFontTest, LaterSubtableOverridesEarlier) {
  Bytes font = testing::ttf_with_cmap(
      {{0, 3, testing::format0({{0x41, 5}})}, {3, 1, testing::format0({{0x41, 6}})}});
  auto map = create_unicode_map_from_ttf(font);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(text_of(*map, 6), "A");
  EXPECT_EQ(text_of(*map, 5), std::nullopt);
}

TEST(TrueTypeFontTest, TruncatedAcceptedSubtableFailsWholeCall) {
  Bytes complete = testing::format0({{0x41, 5}});
  Bytes cut4 = testing::format4({{0x41, 0x43, -0x40, {}}, {0xFFFF, 0xFFFF, 1, {}}});
  cut4.resize(6 + 8 + 4 + 2 + 2);  // inside the start-code array
  Bytes font = testing::ttf_with_cmap({{0, 3, complete}, {3, 1, cut4}});
  EXPECT_EQ(error_kind(font), Kind::IoError);

  Bytes short_format0 = testing::format0({});
  short_format0.resize(100);
  EXPECT_EQ(error_kind(testing::ttf_with_cmap({{3, 1, short_format0}})), Kind::IoError);

  // A record whose subtable offset points past the data.
  Bytes cmap = testing::cmap_table({{3, 1, complete}});
  cmap[8] = 0x7F;
  EXPECT_EQ(error_kind(testing::ttf_file({{"cmap", cmap}})), Kind::IoError);

  // A cmap table whose records are cut off.
  Bytes records_cut = testing::cmap_table({{3, 1, complete}});
  records_cut.resize(8);
  EXPECT_EQ(error_kind(testing::ttf_file({{"cmap", records_cut}})), Kind::IoError);
}

// Format 2: high byte 0x81 uses subheader 1; subheader 0 serves one-byte codes.
Bytes format2_font() {
  Bytes sub = testing::subtable_header(2);
  for (int high = 0; high < 256; ++high) testing::put16(sub, high == 0x81 ? 8 : 0);
  // Subheaders start at S = 6 + 512; arrays after the two subheaders, at S + 16.
  // Subheader k's ID range offset field sits at S + 8k + 6.
  auto offset_to_array = [](int k, int array_word) { return 16 + 2 * array_word - 8 * k - 6; };
  testing::put16(sub, 0x20);  // subheader 0: codes 0x20, 0x21
  testing::put16(sub, 2);
  testing::put16(sub, 0);
  testing::put16(sub, offset_to_array(0, 0));
  testing::put16(sub, 0x40);  // subheader 1: codes 0x8140, 0x8141, delta 10
  testing::put16(sub, 2);
  testing::put16(sub, 10);
  testing::put16(sub, offset_to_array(1, 2));
  for (int v : {5, 6, 1, 0}) testing::put16(sub, v);
  return testing::ttf_with_cmap({{3, 1, sub}});
}

TEST(TrueTypeFontTest, Format2SubheadersByHighByte) {
  auto map = create_unicode_map_from_ttf(format2_font());
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(text_of(*map, 5), " ");
  EXPECT_EQ(text_of(*map, 6), "!");
  EXPECT_EQ(text_of(*map, 11), "\u8140");
  EXPECT_EQ(text_of(*map, 0), "\u8141");  // array value 0: glyph 0 whatever the delta
}

// A format 2 subtable whose only codes are surrogates (high byte 0xDB, codes
// 0xDB00..0xDB07, all to glyph 0) fills the code-to-glyph table, so the read succeeds, but
// no code is a Unicode scalar value and the inverse is empty. A format 4 segment over
// 0xD800..0xD801 behaves the same.
TEST(TrueTypeFontTest, SurrogateCodesGiveAnEmptyInverse) {
  Bytes format2 = testing::subtable_header(2);
  for (int high = 0; high < 256; ++high) testing::put16(format2, high == 0xDB ? 8 : 0);
  for (int k = 0; k < 2; ++k) {  // subheader 0 maps nothing; subheader 1: 8 codes
    testing::put16(format2, 0);
    testing::put16(format2, k == 0 ? 0 : 8);
    testing::put16(format2, 0);
    testing::put16(format2, 2);  // the glyph array right after the field: zeros
  }
  for (int i = 0; i < 8; ++i) testing::put16(format2, 0);
  Bytes format4 = testing::format4({{0xD800, 0xD801, 5, {}}});
  for (const Bytes& sub : {format2, format4}) {
    Bytes font = testing::ttf_with_cmap({{3, 1, sub}});
    auto opened = TrueTypeFont::open(font);
    ASSERT_TRUE(opened.has_value());
    auto table = opened->read_char2gid();
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->size(), sub == format2 ? 8u : 2u);
    auto map = create_unicode_map_from_ttf(font);
    ASSERT_TRUE(map.has_value());
    EXPECT_TRUE(map->is_empty());
  }
}

TEST(TrueTypeFontTest, Format2GlyphArrayPastEndIsIoError) {
  Bytes font = format2_font();
  font.resize(font.size() - 3);
  EXPECT_EQ(error_kind(font), Kind::IoError);
}

// Overlapping segments that each cover every code, repeated over many records, stay bounded:
// the reader clips its work rather than running for minutes.
TEST(TrueTypeFontTest, OverlappingSegmentsAreBounded) {
  std::vector<Segment> segments(2000, Segment{0, 0xFFFE, 1, {}});
  Bytes sub = testing::format4(segments);
  // 50 records, all pointing at the one subtable.
  Bytes table;
  testing::put16(table, 0);
  testing::put16(table, 50);
  for (int i = 0; i < 50; ++i) {
    testing::put16(table, 3);
    testing::put16(table, 1);
    testing::put32(table, 4 + 8 * 50);
  }
  table.insert(table.end(), sub.begin(), sub.end());
  auto map = create_unicode_map_from_ttf(testing::ttf_file({{"cmap", table}}));
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(text_of(*map, 0x42), "A");
}

Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// DejaVu (Debian's fonts-dejavu-core) carries format 4 subtables for the BMP and format 12
// subtables for the whole repertoire; only the format 4 ones are read.
TEST(TrueTypeFontTest, DejaVuFonts) {
  const std::filesystem::path dir = "/usr/share/fonts/truetype/dejavu";
  if (!std::filesystem::exists(dir / "DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core missing";
  struct Case {
    const char* file;
    std::uint32_t alpha_glyph;
  };
  for (Case c : {Case{"DejaVuSans.ttf", 838}, Case{"DejaVuSerif.ttf", 810},
                 Case{"DejaVuSansMono.ttf", 767}}) {
    Bytes font = read_file(dir / c.file);
    auto map = create_unicode_map_from_ttf(font);
    ASSERT_TRUE(map.has_value()) << c.file;
    EXPECT_EQ(text_of(*map, 36), "A") << c.file;
    EXPECT_EQ(text_of(*map, 3), " ") << c.file;
    EXPECT_EQ(text_of(*map, 98), "\u00A0") << c.file;
    EXPECT_EQ(text_of(*map, c.alpha_glyph), "\u03B1") << c.file;
    EXPECT_GT(map->cid2unichr().size(), 2000u) << c.file;
  }
  // U+10300 reaches glyph 5373 of DejaVu Sans only through the format 12 subtable.
  auto sans = create_unicode_map_from_ttf(read_file(dir / "DejaVuSans.ttf"));
  EXPECT_EQ(text_of(*sans, 5373), std::nullopt);
}

}  // namespace
}  // namespace kordune
