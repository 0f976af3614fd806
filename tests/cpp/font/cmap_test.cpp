/*
 * Checks how maps turn a byte string into CIDs, and how predefined map names are classified. Tests
 * fill a map with single codes, ranges and code space ranges, then decode bytes that tell the
 * matching rules apart: which entry wins, how many bytes a code takes and what happens to bytes
 * that match nothing. Codes containing a zero byte are built with an explicit length, since a
 * plain literal would end at that byte.
 */
#include "core/font/cmap.h"

#include <gtest/gtest.h>

#include "core/font/cmap_db.h"
#include "font/test_bytes.h"

namespace kordune {
namespace {

using testing::as_bytes;
using Cids = std::vector<std::uint32_t>;

Cids decode(const DynCMap& cmap, std::string_view bytes) {
  return decode_all(cmap, as_bytes(bytes));
}

TEST(CMapTest, AddCode2CidSplitsByLength) {
  CMap cmap;
  cmap.add_code2cid("\x41", 1);
  cmap.add_code2cid(std::string_view("\x00\x41", 2), 2);
  cmap.add_code2cid("\x81\x40\x41", 3);
  // Adding a code again overwrites its CID, so three mappings remain after four calls.
  cmap.add_code2cid("\x41", 7);  // replaces
  auto mappings = cmap.explicit_mappings();
  ASSERT_EQ(mappings.size(), 3u);
  EXPECT_EQ(mappings[0], (std::pair<std::string, std::uint32_t>{"\x41", 7}));
  EXPECT_EQ(mappings[1], (std::pair<std::string, std::uint32_t>{std::string("\x00\x41", 2), 2}));
  EXPECT_EQ(mappings[2], (std::pair<std::string, std::uint32_t>{"\x81\x40\x41", 3}));
  // The bytes split as 00 41, then 41, then 81 40 41, which shows codes of three different lengths
  // side by side in one map.
  EXPECT_EQ(decode(cmap, std::string("\x00\x41\x41\x81\x40\x41", 6)), (Cids{2, 7, 3}));
}

TEST(CMapTest, RangesAndExplicitCodesLongestFirst) {
  CMap cmap;
  cmap.add_cid_range("\x81\x40", "\x9F\xFC", 1);
  cmap.add_code2cid("\x20", 1);
  EXPECT_EQ(decode(cmap, "\x81\x40\x20\xFF"), (Cids{1, 1}));  // FF matches nothing: skipped
  // A CID is the range's first CID plus the distance from its start: 81 42 is 2 past 81 40, giving
  // 3, and 9F FC is 7868 past it, giving 7869.
  EXPECT_EQ(decode(cmap, "\x81\x42\x9F\xFC"), (Cids{3, 1 + 0x9FFC - 0x8140}));
  // The code must have the start's length and lie between start and end byte by byte.
  EXPECT_EQ(decode(cmap, "\x9F\xFD"), Cids{});
  EXPECT_EQ(cmap.range_entries().size(), 1u);
  EXPECT_EQ(cmap.range_entries()[0], (CidRange{"\x81\x40", "\x9F\xFC", 1}));
}

// Code 12 lies 2 past the start, and 0xFFFFFFFF + 2 wraps to 1.
TEST(CMapTest, RangeCidWrapsModulo32Bits) {
  CMap cmap;
  cmap.add_cid_range("\x10", "\x20", 0xFFFFFFFF);
  EXPECT_EQ(decode(cmap, "\x10\x12"), (Cids{0xFFFFFFFF, 1}));
}

// Both ranges hold 00 05, and the one added first gives 100 + 5 = 105. Only the second holds 01
// 00.
TEST(CMapTest, EarlierRangeWins) {
  CMap cmap;
  cmap.add_cid_range(std::string("\x00\x00", 2), std::string("\x00\xFF", 2), 100);
  cmap.add_cid_range(std::string("\x00\x00", 2), "\xFF\xFF", 0);
  EXPECT_EQ(decode(cmap, std::string("\x00\x05\x01\x00", 4)), (Cids{105, 0x100}));
}

TEST(CMapTest, CodespaceKeepsUnmappedCodesAligned) {
  CMap cmap;
  cmap.add_codespace_range(std::string("\x00\x00", 2), "\xFF\xFF");
  cmap.add_code2cid("\x41", 9);  // a one-byte mapping outside the code space
  cmap.add_code2cid(std::string("\x00\x42", 2), 5);
  // 30 41 is in the code space but unmapped: CID 0, two bytes, so 00 42 is read next.
  EXPECT_EQ(decode(cmap, std::string("\x30\x41\x00\x42", 4)), (Cids{0, 5}));
  // Without a code space, the unmatched 30 is skipped as a single byte, so 41 is then read as a
  // code of its own and gives 9.
  CMap without;
  without.add_code2cid("\x41", 9);
  without.add_code2cid(std::string("\x00\x42", 2), 5);
  EXPECT_EQ(decode(without, std::string("\x30\x41\x00\x42", 4)), (Cids{9, 5}));
}

// The two-byte identity map drops the odd last byte 03, since it does not fill a code.
TEST(CMapTest, Identities) {
  EXPECT_EQ(decode(IdentityCMap(), "\x01\x02\x03"), (Cids{0x0102}));
  EXPECT_EQ(decode(IdentityCMap(), ""), Cids{});
  EXPECT_EQ(decode(IdentityCMapByte(), "\x01\xFF"), (Cids{1, 255}));
  EXPECT_TRUE(is_vertical(IdentityCMap(true)));
  EXPECT_FALSE(is_vertical(IdentityCMapByte()));
}

TEST(CMapTest, EmptyMapDecodesNothing) {
  CMap cmap;
  EXPECT_EQ(decode(cmap, "abc"), Cids{});
  EXPECT_FALSE(cmap.has_mappings());
  EXPECT_EQ(cmap.name(), std::nullopt);
  cmap.set_attr("CMapName", "Foo-V");
  EXPECT_EQ(cmap.name(), "Foo-V");
}

// The classes are separate: an identity name can be vertical but is not in the CJK group. Matching
// is case-sensitive, and UniJIS-UCS2-HW-H shows that a familiar beginning does not suffice for
// that group.
TEST(CMapDBTest, Predicates) {
  struct Case {
    const char* name;
    bool identity, identity_byte, vertical, cjk;
  };
  const Case cases[] = {
      {"Identity-H", true, false, false, false},
      {"DLIdent-V", true, false, true, false},
      {"OneByteIdentityV", false, true, true, false},
      {"UniJIS-UCS2-V", false, false, true, true},
      {"90ms-RKSJ-H", false, false, false, true},
      {"V", false, false, true, true},
      {"H", false, false, false, true},
      {"UniJIS-UCS2-HW-H", false, false, false, false},
      {"identity-h", false, false, false, false},
      {"", false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CMapDB::is_identity_cmap(c.name), c.identity) << c.name;
    EXPECT_EQ(CMapDB::is_identity_cmap_byte(c.name), c.identity_byte) << c.name;
    EXPECT_EQ(CMapDB::is_vertical(c.name), c.vertical) << c.name;
    EXPECT_EQ(CMapDB::is_cjk_2byte_cmap(c.name), c.cjk) << c.name;
  }
}

}  // namespace
}  // namespace kordune
