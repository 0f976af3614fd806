/*
 * Parses small CMap texts and looks up character codes in the resulting UnicodeMap, covering the
 * kinds of mapping block, their precedence, and input that is broken or far too large. These tests
 * go through parse(), which hands the text as bytes to parse_tounicode_cmap. The last two tests
 * skip the map and check the layer below: single hex tokens and the CMap's own definitions, such
 * as its name and writing mode.
 */
#include "core/font/tounicode_cmap.h"

#include <gtest/gtest.h>

#include "core/font/cmap_parser.h"
#include "font/test_bytes.h"

namespace kordune {
namespace {

UnicodeMap parse(std::string_view text) { return parse_tounicode_cmap(testing::as_bytes(text)); }

// Holds one entry of each destination form: a single character, two characters ("fl"), a range
// counting up from A, and an array whose middle item is a surrogate pair. D835 DC00 gives 0x10000
// + 0x35 * 0x400 + 0 = U+1D400.
constexpr std::string_view kFullCMap = R"(/CIDInit /ProcSet findresource begin
12 dict begin
begincmap
/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def
/CMapName /Adobe-Identity-UCS def
/CMapType 2 def
1 begincodespacerange
<0000> <FFFF>
endcodespacerange
2 beginbfchar
<0003> <0020>
<0011> <0066006C>
endbfchar
2 beginbfrange
<0024> <0026> <0041>
<0044> <0046> [<0061> <D835DC00> <0063>]
endbfrange
endcmap
CMapName currentdict /CMap defineresource pop
end
end
)";

void expect_full_cmap(const UnicodeMap& map) {
  EXPECT_EQ(map.get_unichr(0x03), " ");
  EXPECT_EQ(map.get_unichr(0x11), "fl");
  EXPECT_EQ(map.get_unichr(0x24), "A");
  EXPECT_EQ(map.get_unichr(0x26), "C");
  EXPECT_EQ(map.get_unichr(0x27), std::nullopt);
  EXPECT_EQ(map.get_unichr(0x44), "a");
  EXPECT_EQ(map.get_unichr(0x45), "\U0001D400");
  EXPECT_EQ(map.get_unichr(0x46), "c");
  // Only the counting range is kept as a range; the array's items are stored one by one, like
  // bfchar entries.
  EXPECT_EQ(map.ranges().size(), 1u);
  EXPECT_TRUE(map.attrs().empty());
  EXPECT_FALSE(map.is_vertical());
}

TEST(ToUnicodeCMapTest, TypicalCMap) { expect_full_cmap(parse(kFullCMap)); }

// Line breaks carry no meaning: the same CMap on one line, or with entries split over lines and
// several entries on a line, reads the same.
TEST(ToUnicodeCMapTest, WhitespaceLayoutDoesNotMatter) {
  std::string one_line(kFullCMap);
  for (char& c : one_line) {
    if (c == '\n') c = ' ';
  }
  expect_full_cmap(parse(one_line));

  std::string crlf;
  for (char c : kFullCMap) {
    if (c == '\n')
      crlf += "\r\n";
    else
      crlf += c;
  }
  expect_full_cmap(parse(crlf));

  std::string scattered(kFullCMap);
  // Ends because the replacement does not contain the searched text, so each pass leaves one match
  // fewer.
  for (std::size_t pos; (pos = scattered.find("> <")) != std::string::npos;) {
    scattered.replace(pos, 3, ">\n\t<");
  }
  expect_full_cmap(parse(scattered));

  UnicodeMap tight = parse("beginbfchar<0041><0061><0042><0062>endbfchar");
  EXPECT_EQ(tight.get_unichr(0x41), "a");
  EXPECT_EQ(tight.get_unichr(0x42), "b");
}

TEST(ToUnicodeCMapTest, BfrangeArrayStopsAtLastCid) {
  // The first array has two items for three codes, so code 3 stays without text. The second has
  // three items for two codes, so 005A is dropped and does not spill over to 0x12.
  UnicodeMap map = parse(
      "beginbfrange <0001> <0003> [<0041> <0042>] <0010> <0011> "
      "[<0058> <0059> <005A>] endbfrange");
  EXPECT_EQ(map.get_unichr(1), "A");
  EXPECT_EQ(map.get_unichr(2), "B");
  EXPECT_EQ(map.get_unichr(3), std::nullopt);
  EXPECT_EQ(map.get_unichr(0x11), "Y");
  EXPECT_EQ(map.get_unichr(0x12), std::nullopt);
  EXPECT_TRUE(map.ranges().empty());
}

TEST(ToUnicodeCMapTest, MalformedEntriesAreSkippedOneByOne) {
  // An odd-length destination, a code above 32 bits and a name destination each lose only
  // their own entry; the entries around them stay aligned.
  UnicodeMap map = parse(
      "beginbfchar <01> <041> <0100000000> <0042> <02> /space <03> <0043> <4> <0044> endbfchar");
  EXPECT_EQ(map.get_unichr(1), std::nullopt);
  EXPECT_EQ(map.get_unichr(2), std::nullopt);
  EXPECT_EQ(map.get_unichr(3), "C");
  EXPECT_EQ(map.get_unichr(4), "D");  // a one-digit code reads as its value
}

TEST(ToUnicodeCMapTest, UnclosedBlocks) {
  // bfchar entries count at once; bfrange entries only once their block is closed.
  UnicodeMap chars = parse("beginbfchar <0041> <0061>");
  EXPECT_EQ(chars.get_unichr(0x41), "a");
  UnicodeMap ranges = parse("beginbfrange <0041> <0042> <0061>");
  EXPECT_TRUE(ranges.is_empty());
  // A second beginbfrange drops what the unclosed first one collected.
  UnicodeMap restarted = parse(
      "beginbfrange <0001> <0001> <0041> beginbfrange "
      "<0002> <0002> <0042> endbfrange");
  EXPECT_EQ(restarted.get_unichr(1), std::nullopt);
  EXPECT_EQ(restarted.get_unichr(2), "B");
}

TEST(ToUnicodeCMapTest, CidcharAndCidrangeGiveCodePoints) {
  // The targets are decimal code points: 160 is U+00A0 and 55296 is 0xD800. In the first range 97
  // goes to code 0x30, 98 to 0x31 and 99 to 0x32.
  UnicodeMap map = parse(
      "begincidchar <20> 160 <21> 65 <22> 55296 endcidchar "
      "begincidrange <30> <32> 97 <40> <3F> 65 endcidrange");
  EXPECT_EQ(map.get_unichr(0x20), "\u00A0");
  EXPECT_EQ(map.get_unichr(0x21), "A");
  EXPECT_EQ(map.get_unichr(0x22), std::nullopt);  // a surrogate is no character
  EXPECT_EQ(map.get_unichr(0x30), "a");
  EXPECT_EQ(map.get_unichr(0x32), "c");
  EXPECT_EQ(map.get_unichr(0x40), std::nullopt);  // last below first stores nothing

  // A cidchar entry normally overrides a bfchar one, but a no-break space does not replace a space
  // already held for the same code.
  UnicodeMap space = parse("beginbfchar <20> <0020> endbfchar begincidchar <20> 160 endcidchar");
  EXPECT_EQ(space.get_unichr(0x20), " ");
}

TEST(ToUnicodeCMapTest, LaterKindsOverrideEarlierOnes) {
  // Whatever the order in the text: bfchar, then bfrange arrays, then cidchar, then cidrange.
  UnicodeMap map = parse(
      "begincidchar <01> 88 endcidchar "
      "beginbfrange <01> <01> [<0042>] endbfrange "
      "beginbfchar <01> <0041> <02> <0041> endbfchar "
      "beginbfrange <02> <02> [<0043>] endbfrange");
  // Code 1 gets A from bfchar, then B from the array, then 88 (X) from cidchar, which comes first
  // in the text but is applied last.
  EXPECT_EQ(map.get_unichr(1), "X");
  EXPECT_EQ(map.get_unichr(2), "C");
}

TEST(ToUnicodeCMapTest, HugeRangesAreClipped) {
  UnicodeMap map = parse(
      "begincidrange <00000000> <FFFFFFFF> 0 endcidrange "
      "beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange");
  EXPECT_EQ(map.cid2unichr().size(), 65536u - 2048u);  // the surrogates are no characters
  EXPECT_EQ(map.get_unichr(0xFFFF), "\uFFFF");
  ASSERT_EQ(map.ranges().size(), 1u);
  EXPECT_EQ(map.ranges()[0].cid_end, 0xFFFFu);
}

TEST(ToUnicodeCMapTest, NothingToReadGivesEmptyMap) {
  // None of these may give code 1 a text. In the last one a number stands where the destination
  // belongs, and the 0041 after it is not taken instead.
  for (std::string_view text : {"", "garbage ) > ]", "(unterminated", "<00", "1 beginbfchar",
                                "beginbfchar <01> 5 <0041> endbfchar"}) {
    UnicodeMap map = parse(text);
    EXPECT_TRUE(map.get_unichr(1) == std::nullopt) << text;
  }
}

TEST(CMapParserTest, HexTokens) {
  struct Case {
    const char* token;
    std::optional<std::uint32_t> value;
    std::optional<std::string> bytes;
  };
  // The two readings differ: a value may have an odd number of digits, while bytes need pairs of
  // characters. So +41 has a value but no bytes, and +4 is one pair, read as 04. Lengths are given
  // where a zero byte would otherwise end the literal.
  const Case cases[] = {
      {"<0041>", 0x41, std::string("\x00\x41", 2)},
      {"<<0041>>", 0x41, std::string("\x00\x41", 2)},
      {"<4>", 4, std::nullopt},
      {"<+41>", 0x41, std::nullopt},
      {"<+4>", 4, std::string("\x04", 1)},
      {"<>", std::nullopt, std::string()},
      {"<+>", std::nullopt, std::nullopt},
      {"<FFFFFFFF>", 0xFFFFFFFF, std::string("\xFF\xFF\xFF\xFF")},
      {"<100000000>", std::nullopt, std::nullopt},
      {"<0x41>", std::nullopt, std::nullopt},
      {"<aBcD>", 0xABCD, std::string("\xAB\xCD")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_hex_value(c.token), c.value) << c.token;
    EXPECT_EQ(parse_hex_bytes(c.token), c.bytes) << c.token;
  }
}

TEST(CMapParserTest, DefinitionsOutsideBlocks) {
  CMapText text = parse_cmap_text(
      testing::as_bytes("/CMapName /Custom-V def /WMode 1 def /Identity-H usecmap "
                        "begincodespacerange <00> <80> <8140> <9FFC> endcodespacerange"));
  EXPECT_EQ(text.cmap_name, "Custom-V");
  EXPECT_EQ(text.wmode, 1);
  EXPECT_EQ(text.usecmap, "Identity-H");
  ASSERT_EQ(text.codespace.size(), 2u);
  // The codes keep their bytes, so the length of a code is not lost: this is the upper end of the
  // two-byte range.
  EXPECT_EQ(text.codespace[1].second.code.bytes, "\x9F\xFC");
}

}  // namespace
}  // namespace kordune
