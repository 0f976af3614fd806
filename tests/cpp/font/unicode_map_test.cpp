/*
 * Fills UnicodeMap objects by hand and checks which text a code gives when single entries, UTF-16
 * entries and counting ranges meet. Lookups return an optional string, so the tests keep apart a
 * code with no text (nullopt) and a code with an empty one. The last two tests cover the identity
 * map, which turns a code into the character of that number, and the ready-made JIS table.
 */
#include "core/font/unicode_map.h"

#include <gtest/gtest.h>

namespace kordune {
namespace {

TEST(UnicodeMapTest, NoBreakSpaceNeverReplacesSpace) {
  UnicodeMap map;
  map.add_cid2unichr(1, " ");
  map.add_cid2unichr(1, "\u00A0");
  EXPECT_EQ(map.get_unichr(1), " ");
  map.add_cid2unichr(2, "\u00A0");
  map.add_cid2unichr(2, " ");
  EXPECT_EQ(map.get_unichr(2), " ");
  map.add_cid2unichr(1, "x");
  EXPECT_EQ(map.get_unichr(1), "x");
  // The UTF-16 form replaces without exception.
  map.add_cid2unichr(3, " ");
  map.add_cid2unichr_bytes(3, std::string("\x00\xA0", 2));
  EXPECT_EQ(map.get_unichr(3), "\u00A0");
}

TEST(UnicodeMapTest, Utf16Values) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {std::string("\x00\x41\x00\x42", 4), "AB"},
      {std::string("\xD8\x35\xDC\x00", 4), "\U0001D400"},  // a surrogate pair is one character
      {std::string("\xD8\x3D\xDE\x00\x00\x21", 6), "\U0001F600!"},
      {std::string("\xDC\x00\x00\x41", 4), "A"},  // a lone low surrogate is dropped
      {std::string("\xD8\x35\x00\x41", 4), "A"},  // a high surrogate without its low half
      {std::string("\x41", 1), ""},               // an odd last byte is dropped
      {std::string("\x30\x42\x00", 3), "\u3042"},
      {"", ""},
  };
  for (const Case& c : cases) {
    UnicodeMap map;
    // Even when nothing can be decoded the entry is stored, so the lookup gives an empty string
    // and not nullopt.
    map.add_cid2unichr_bytes(7, c.bytes);
    EXPECT_EQ(map.get_unichr(7), c.text);
  }
}

TEST(UnicodeMapTest, RangesCountUpInTheLastBytes) {
  UnicodeMap map;
  // The last bytes, at most four, are one big-endian number that grows with the code: 00FF + 1 =
  // 0100, and D835DC00 + 1 = D835DC01, which is the pair for U+1D401.
  map.add_bf_range(0, 1, std::string("\x00\xFF", 2));
  map.add_bf_range(10, 11, std::string("\xFF\xFF", 2));
  map.add_bf_range(20, 21, std::string("\xD8\x35\xDC\x00", 4));
  map.add_bf_range(30, 31, std::string("\x00\x66\x00\x66", 4));
  map.add_bf_range(40, 41, std::string("\x00\x61\x00\x62\x00\x63", 6));
  EXPECT_EQ(map.get_unichr(0), "\u00FF");
  EXPECT_EQ(map.get_unichr(1), "\u0100");
  EXPECT_EQ(map.get_unichr(10), "\uFFFF");
  EXPECT_EQ(map.get_unichr(11), std::string("\0", 1));  // the 16-bit value wraps to U+0000
  EXPECT_EQ(map.get_unichr(21), "\U0001D401");
  EXPECT_EQ(map.get_unichr(31), "fg");   // four bytes count as one number: 0066 0067
  EXPECT_EQ(map.get_unichr(41), "abd");  // the first bytes beyond four stay
  EXPECT_EQ(map.get_unichr(2), std::nullopt);
}

TEST(UnicodeMapTest, ExplicitEntryBeforeRangesAndFirstRangeWins) {
  UnicodeMap map;
  // Both ranges cover code 2: the first gives 0x41 + 2 = C, the second would give c.
  map.add_bf_range(0, 10, std::string("\x00\x41", 2));
  map.add_bf_range(0, 10, std::string("\x00\x61", 2));
  map.add_cid2unichr(3, "x");
  EXPECT_EQ(map.get_unichr(2), "C");
  EXPECT_EQ(map.get_unichr(3), "x");
  EXPECT_FALSE(map.is_empty());
  EXPECT_TRUE(UnicodeMap().is_empty());
  // A range whose text decodes to nothing still gives a (empty) text.
  UnicodeMap odd;
  odd.add_bf_range(5, 5, "\x41");
  EXPECT_EQ(odd.get_unichr(5), "");
}

TEST(UnicodeMapTest, IdentityMapsScalarValues) {
  IdentityUnicodeMap identity;
  EXPECT_EQ(identity.get_unichr(0x41), "A");
  EXPECT_EQ(identity.get_unichr(0x1F600), "\U0001F600");
  // Surrogates and numbers above 0x10FFFF are no characters, so they get no text.
  EXPECT_EQ(identity.get_unichr(0xD800), std::nullopt);
  EXPECT_EQ(identity.get_unichr(0x110000), std::nullopt);
}

TEST(UnicodeMapTest, JisMap) {
  UnicodeMap map = create_jis_unicode_map();
  EXPECT_EQ(map.get_unichr(0x2421), "\u3041");
  EXPECT_EQ(map.get_unichr(0x2422), "\u3042");
  EXPECT_EQ(map.get_unichr(0x2473), "\u3093");
  EXPECT_EQ(map.get_unichr(0x2474), std::nullopt);
  EXPECT_EQ(map.get_unichr(0x2574), "\u30F4");
  EXPECT_EQ(map.get_unichr(0x2576), "\u30F6");
  EXPECT_EQ(map.get_unichr(0x3021), "\u4E9C");
  EXPECT_EQ(map.get_unichr(0x3027), "\u6328");
  EXPECT_EQ(map.get_unichr(0x3028), std::nullopt);
  // Hiragana 0x2421 to 0x2473 are 0x53 = 83 codes, katakana 0x2521 to 0x2576 are 86, and the seven
  // kanji are 0x3021 to 0x3027.
  EXPECT_EQ(map.cid2unichr().size(), 83u + 86u + 7u);
}

}  // namespace
}  // namespace kordune
