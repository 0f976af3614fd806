/*
 * Exercises the path from a gzip-compressed JSON document to a character map: decompressing and
 * parsing under size and depth limits, building a code-to-CID map or a CID-to-text map, and
 * finding the data file by name in a list of directories. The early tests work in memory through
 * small helpers that compress literal JSON, so each failure can be pinned to the parsing step or
 * to the building step by its error kind and exact message. The later tests use a fixture that
 * builds a real directory tree per test, because links, FIFOs and path resolution need a file
 * system. Error messages are compared literally, so rewording one in the library means changing it
 * here too.
 */
#include "core/font/cmap_data_file.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "font/gzip_bytes.h"
#include "font/test_bytes.h"

namespace kordune {
namespace {

namespace fs = std::filesystem;
using testing::as_bytes;
using testing::gzip;

// Compresses the text first, because the parser takes only gzip data. The fixed file name is what
// the expected "failed to parse test.json.gz" messages below quote. Lowering max_bytes lets a test
// reach the size limit with a tiny document.
CMapDataResult<CMapDataValue> parse_json(std::string_view json,
                                         std::size_t max_bytes = kMaxCMapDataBytes) {
  return parse_cmap_data(gzip(json), "test.json.gz", max_bytes);
}

// Runs both steps, passing a parse error through unchanged. A caller that needs to know which step
// refused the text has to look at the error kind. The name matters as well, since it can decide
// the writing mode.
CMapDataResult<CMap> cmap_of(std::string_view json, std::string_view name = "Test-H") {
  CMapDataResult<CMapDataValue> document = parse_json(json);
  if (!document) return std::unexpected(document.error());
  return cmap_from_data(name, *document);
}

// The map name stays "Test-H" even when vertical is true, so a vertical result can come only from
// the flag and not from the name.
CMapDataResult<UnicodeMapData> unicode_of(std::string_view json, bool vertical = false) {
  CMapDataResult<CMapDataValue> document = parse_json(json);
  if (!document) return std::unexpected(document.error());
  return unicode_map_from_data("Test-H", vertical, *document);
}

std::optional<std::uint32_t> lookup(const CMap& cmap, std::string_view code) {
  return cmap.lookup(as_bytes(code));
}

// Opens all arrays before closing them, so depth 3 gives [[[]]]. The depth must be at least 1 to
// give a JSON value, since 0 yields an empty string.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// Keys are byte values in decimal, and each nested object adds one byte to the code: 65 is 0x41,
// while 129 then 64 is 81 40. The byte 81 alone is only an inner node, so looking it up finds
// nothing.
TEST(CMapDataFileTest, BuildsACMapFromTheCodeTree) {
  CMapDataResult<CMap> cmap = cmap_of(R"({"CODE2CID": {"65": 1, "129": {"64": 633}}})");
  ASSERT_TRUE(cmap) << cmap.error().message;
  EXPECT_EQ(lookup(*cmap, "\x41"), 1u);
  EXPECT_EQ(lookup(*cmap, "\x81\x40"), 633u);
  EXPECT_EQ(lookup(*cmap, "\x81"), std::nullopt);
  // Comparing the whole attribute table also proves that a horizontal map gets no WMode entry.
  EXPECT_EQ(cmap->attrs(), (CMap::Attrs{{"CMapName", "Test-H"}}));
  EXPECT_FALSE(cmap->is_vertical());
}

// Different spellings of one number name the same byte, so "+65" and "0065" both mean 0x41. When
// two keys collide, the one visited last wins, and the visit goes by the bytes of the key text,
// not by document order. A later plain value also replaces a whole subtree under a repeated key.
TEST(CMapDataFileTest, CodeKeysAndOrder) {
  struct Case {
    std::string json;
    std::string code;
    std::uint32_t cid;
  };
  const std::vector<Case> cases = {
      {R"({"CODE2CID": {"1": {"2": 7}}})", std::string("\x01\x02", 2), 7},
      {R"({"CODE2CID": {"+65": 3}})", "\x41", 3},
      {R"({"CODE2CID": {"0065": 4}})", "\x41", 4},
      // "01" sorts before "1", so the value under "1" is added last and wins.
      {R"({"CODE2CID": {"1": 5, "01": 6}})", "\x01", 5},
      {R"({"CODE2CID": {"1": 5, "1": 8}})", "\x01", 8},  // a repeated key keeps its last value
      {R"({"CODE2CID": {"1": {"1": 2}, "1": 9}})", "\x01", 9},
      {R"({"CODE2CID": {"255": 4294967295}})", "\xFF", 4294967295u},
      {R"({"CODE2CID": {"1": {"2": {"3": {"4": 11}}}}})", "\x01\x02\x03\x04", 11},
  };
  for (const Case& c : cases) {
    CMapDataResult<CMap> cmap = cmap_of(c.json);
    ASSERT_TRUE(cmap) << c.json << ": " << cmap.error().message;
    EXPECT_EQ(lookup(*cmap, c.code), c.cid) << c.json;
  }
}

// A boolean IS_VERTICAL decides the mode even against the name. A value of another type, such as
// the string "true" or the number 1, is ignored without an error, and the name decides as if the
// member were absent.
TEST(CMapDataFileTest, WritingModeFromIsVerticalOrTheName) {
  struct Case {
    std::string is_vertical;  // the member's JSON, or empty for none
    std::string name;
    bool vertical;
  };
  const std::vector<Case> cases = {
      {"", "Test-H", false},       {"", "Test-V", true},         {"true", "Test-H", true},
      {"false", "Test-V", false},  {"\"true\"", "Test-H", false}, {"\"true\"", "Test-V", true},
      {"1", "Test-H", false},
  };
  for (const Case& c : cases) {
    // The object is left open here so that the optional member can be appended before the closing
    // brace. An empty code tree is enough to build a map.
    std::string json = R"({"CODE2CID": {})";
    if (!c.is_vertical.empty()) json += R"(, "IS_VERTICAL": )" + c.is_vertical;
    json += "}";
    CMapDataResult<CMap> cmap = cmap_of(json, c.name);
    ASSERT_TRUE(cmap) << json;
    EXPECT_EQ(cmap->is_vertical(), c.vertical) << json << " " << c.name;
    // A horizontal map has no WMode entry at all, rather than one holding "0". This is why the
    // value is read with at() only in the vertical case, as at() throws for an absent key.
    EXPECT_EQ(cmap->attrs().contains("WMode"), c.vertical) << json << " " << c.name;
    if (c.vertical) {
      EXPECT_EQ(cmap->attrs().at("WMode"), "1");
    }
  }
}

// A key can fail in two ways: 256 is read as a number and then exceeds a byte, while 70000 is
// already refused as a number, so the messages differ. Both quote the key as written, leading
// zeros included. A CID must be a plain unsigned integer up to 4294967295, so 5.0, 5e0 and even -0
// are refused for their type. An integer too large for 64 bits is still reported as out of range.
TEST(CMapDataFileTest, CodeTreeErrors) {
  struct Case {
    std::string json;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"CODE2CID": {"256": 1}})", "CODE2CID key out of range: 256"},
      {R"({"CODE2CID": {"1": {"0256": 1}}})", "CODE2CID key out of range: 0256"},
      {R"({"CODE2CID": {"70000": 1}})", "CODE2CID key is not int: 70000"},
      {R"({"CODE2CID": {"-1": 1}})", "CODE2CID key is not int: -1"},
      {R"({"CODE2CID": {"": 1}})", "CODE2CID key is not int: "},
      {R"({"CODE2CID": {"+": 1}})", "CODE2CID key is not int: +"},
      {R"({"CODE2CID": {" 1": 1}})", "CODE2CID key is not int:  1"},
      // Keys are visited in byte order: "256" comes before "x".
      {R"({"CODE2CID": {"x": 1, "256": 2}})", "CODE2CID key out of range: 256"},
      {R"({"CODE2CID": {"1": 4294967296}})", "CODE2CID cid out of range"},
      {R"({"CODE2CID": {"1": 18446744073709551616}})", "CODE2CID cid out of range"},
      {R"({"CODE2CID": {"1": 5.0}})", "CODE2CID values must be objects or integers"},
      {R"({"CODE2CID": {"1": 5e0}})", "CODE2CID values must be objects or integers"},
      {R"({"CODE2CID": {"1": -5}})", "CODE2CID values must be objects or integers"},
      {R"({"CODE2CID": {"1": -0}})", "CODE2CID values must be objects or integers"},
      {R"({"CODE2CID": {"1": "5"}})", "CODE2CID values must be objects or integers"},
      {R"({"CODE2CID": {"1": null}})", "CODE2CID values must be objects or integers"},
      {R"({"CODE2CID": {"1": true}})", "CODE2CID values must be objects or integers"},
      {R"({"CODE2CID": {"1": [5]}})", "CODE2CID values must be objects or integers"},
      {R"({"CODE2CID": [1]})", "CODE2CID must be an object"},
      {R"({"CODE2CID": 5})", "CODE2CID must be an object"},
      {R"({"code2cid": {}})", "CODE2CID missing from CMap data"},
      {R"([{"CODE2CID": {}}])", "CODE2CID missing from CMap data"},
      {R"("CODE2CID")", "CODE2CID missing from CMap data"},
  };
  for (const Case& c : cases) {
    CMapDataResult<CMap> cmap = cmap_of(c.json);
    ASSERT_FALSE(cmap) << c.json;
    // The Content kind shows that the JSON itself parsed and that building the map refused it.
    EXPECT_EQ(cmap.error().kind, CMapDataError::Kind::Content) << c.json;
    EXPECT_EQ(cmap.error().message, c.message) << c.json;
  }
}

// One document may hold a table for each direction, and the flag alone picks the table and sets
// the mode. Values are whole strings, so one CID can stand for several characters, as "ff" does
// for CID 10.
TEST(CMapDataFileTest, BuildsAUnicodeMapForTheRequestedDirection) {
  const std::string json =
      R"({"CID2UNICHR_H": {"1": "A", "01": "B", "+2": "\u00e9", "10": "ff"},
          "CID2UNICHR_V": {"1": "\ufe35"}, "IS_VERTICAL": true})";
  CMapDataResult<UnicodeMapData> horizontal = unicode_of(json, false);
  ASSERT_TRUE(horizontal) << horizontal.error().message;
  // "01" sorts before "1" and is replaced by it.
  const std::unordered_map<std::uint32_t, std::string> expected = {
      {1, "A"}, {2, "\xC3\xA9"}, {10, "ff"}};
  // Equality over the whole table also rules out stray entries, such as a second one left behind
  // by the key "01".
  EXPECT_EQ(horizontal->cid2unichr, expected);
  EXPECT_EQ(horizontal->map.get_unichr(1), "A");
  EXPECT_EQ(horizontal->map.get_unichr(3), std::nullopt);
  EXPECT_FALSE(horizontal->map.is_vertical());  // IS_VERTICAL plays no part
  EXPECT_EQ(horizontal->map.attrs(), (UnicodeMap::Attrs{{"CMapName", "Test-H"}}));

  // The same document now yields the other table, where CID 1 is U+FE35, the bytes EF B8 B5 in
  // UTF-8. WMode follows the flag, although the name still ends in H.
  CMapDataResult<UnicodeMapData> vertical = unicode_of(json, true);
  ASSERT_TRUE(vertical);
  EXPECT_EQ(vertical->map.get_unichr(1), "\xEF\xB8\xB5");
  EXPECT_TRUE(vertical->map.is_vertical());
  EXPECT_EQ(vertical->map.attrs().at("WMode"), "1");
}

// An empty message marks a case that must succeed. A missing table is reported with its direction,
// while faults inside a table use the shared name CID2UNICHR. Here a CID key past 32 bits, such as
// 4294967296, gets the "not int" message and has no range message of its own.
TEST(CMapDataFileTest, UnicodeMapErrors) {
  struct Case {
    std::string json;
    bool vertical;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"CID2UNICHR_H": {"1": "A"}})", true, "CID2UNICHR_V missing from Unicode map"},
      {R"({"CID2UNICHR_V": {"1": "A"}})", false, "CID2UNICHR_H missing from Unicode map"},
      {R"([])", false, "CID2UNICHR_H missing from Unicode map"},
      {R"({"CID2UNICHR_H": ["A"]})", false, "CID2UNICHR must be an object"},
      {R"({"CID2UNICHR_H": {"x": "A"}})", false, "CID2UNICHR key is not int: x"},
      {R"({"CID2UNICHR_H": {"4294967296": "A"}})", false,
       "CID2UNICHR key is not int: 4294967296"},
      {R"({"CID2UNICHR_H": {"1": 65}})", false, "CID2UNICHR values must be strings"},
      {R"({"CID2UNICHR_H": {"1": null}})", false, "CID2UNICHR values must be strings"},
      // The table of the other direction is not read.
      {R"({"CID2UNICHR_H": {"1": "A"}, "CID2UNICHR_V": 5})", false, ""},
  };
  for (const Case& c : cases) {
    CMapDataResult<UnicodeMapData> map = unicode_of(c.json, c.vertical);
    if (c.message.empty()) {
      EXPECT_TRUE(map) << c.json;
      continue;
    }
    ASSERT_FALSE(map) << c.json;
    EXPECT_EQ(map.error().message, c.message) << c.json;
  }
}

// Damage to the compressed data and damage to the JSON inside it both give the Parse kind, with
// the given file name in front. Only the start of the detail is compared, because the reader's
// text may go on with positions or further explanation.
TEST(CMapDataFileTest, UnreadableDataFailsToParse) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> data;
    std::string detail;  // the start of the reader's text
  };
  std::vector<std::uint8_t> truncated = gzip(R"({"CODE2CID": {}})");
  // A gzip member ends in eight bytes, a four-byte checksum and a four-byte length. Cutting six
  // leaves the compressed data whole but the trailer incomplete, so the reader must not stop once
  // it has all the text.
  truncated.resize(truncated.size() - 6);
  std::vector<std::uint8_t> bad_checksum = gzip(R"({"CODE2CID": {}})");
  // The eighth byte from the end is the first byte of the checksum. Flipping it leaves the text
  // intact, so only the comparison of checksums can fail.
  bad_checksum[bad_checksum.size() - 8] ^= 0xFF;
  const std::string plain = R"({"CODE2CID": {}})";
  const std::vector<Case> cases = {
      {"plain JSON", {plain.begin(), plain.end()}, "incorrect header check"},
      {"empty file", {}, "unexpected end of gzip data"},
      {"truncated", truncated, "unexpected end of gzip data"},
      {"bad checksum", bad_checksum, "incorrect data check"},
      {"trailing text", gzip(R"({"CODE2CID": {}} x)"), "parse error"},
      {"two documents", gzip(R"({} {})"), "parse error"},
      {"invalid JSON", gzip(R"({"CODE2CID": {1: 2}})"), "parse error"},
      {"empty JSON", gzip(""), "parse error"},
      {"lone surrogate", gzip(R"({"CID2UNICHR_H": {"1": "\ud800"}})"), "parse error"},
      {"bad UTF-8", gzip("{\"CID2UNICHR_H\": {\"1\": \"\xFF\"}}"), "parse error"},
  };
  for (const Case& c : cases) {
    CMapDataResult<CMapDataValue> document = parse_cmap_data(c.data, "f.json.gz");
    ASSERT_FALSE(document) << c.name;
    EXPECT_EQ(document.error().kind, CMapDataError::Kind::Parse) << c.name;
    EXPECT_TRUE(document.error().message.starts_with("failed to parse f.json.gz: " + c.detail))
        << c.name << ": " << document.error().message;
  }
}

// White space around the document lies inside the compressed text and is ordinary JSON. The bytes
// added afterwards lie outside the gzip member and are ignored, unlike the compressed " x" in the
// test above, which is a parse error.
TEST(CMapDataFileTest, WhitespaceAndDataAfterTheMemberAreAccepted) {
  std::vector<std::uint8_t> data = gzip(" \n{\"CODE2CID\": {\"1\": 2}}\n\t ");
  const std::string after = "not read";
  data.insert(data.end(), after.begin(), after.end());
  CMapDataResult<CMapDataValue> document = parse_cmap_data(data, "f");
  ASSERT_TRUE(document) << document.error().message;
  EXPECT_TRUE(cmap_from_data("X", *document));
}

TEST(CMapDataFileTest, NestingIsBounded) {
  // Sixteen levels anywhere, the top-level object included.
  const std::string deepest = R"({"other": )" + nested_arrays(kMaxCMapDataDepth - 1) + "}";
  EXPECT_TRUE(parse_json(deepest));
  // The object counts as one level, so sixteen arrays inside it make seventeen, one more than
  // allowed. One array fewer, as above, lands exactly on the limit.
  CMapDataResult<CMapDataValue> too_deep =
      parse_json(R"({"other": )" + nested_arrays(kMaxCMapDataDepth) + "}");
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().message,
            "failed to parse test.json.gz: JSON nested deeper than 16 levels");

  // Four levels in the code tree, for codes of four bytes.
  EXPECT_TRUE(cmap_of(R"({"CODE2CID": {"1": {"2": {"3": {"4": 5}}}}})"));
  // The fifth level is refused whether it is an object or an array. The error comes from parsing
  // alone, before a map is built, which is why the array case reports depth and not a wrong value
  // type.
  for (const std::string json : {R"({"CODE2CID": {"1": {"2": {"3": {"4": {"5": 6}}}}}})",
                                 R"({"CODE2CID": {"1": {"2": {"3": {"4": [6]}}}}})"}) {
    CMapDataResult<CMapDataValue> document = parse_json(json);
    ASSERT_FALSE(document) << json;
    EXPECT_EQ(document.error().message,
              "failed to parse test.json.gz: CODE2CID nested deeper than 4 levels");
  }
  // Other members may nest deeper than a code tree.
  EXPECT_TRUE(parse_json(R"({"CID2UNICHR_H": {"1": [[[[[["x"]]]]]]}, "CODE2CID": {}})"));
}

// The limit is inclusive and counts decompressed bytes: this document has 22, so a cap of 22
// passes and a cap of 21 fails. The message states the cap, not the size reached.
TEST(CMapDataFileTest, DecompressedSizeIsBounded) {
  const std::string json = R"({"CODE2CID": {"1": 2}})";
  EXPECT_TRUE(parse_json(json, json.size()));
  CMapDataResult<CMapDataValue> over = parse_json(json, json.size() - 1);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message,
            fmt::format("failed to parse test.json.gz: decompressed data larger than {} bytes",
                        json.size() - 1));
}

TEST(CMapDataFileTest, DefaultSizeCapIs64MiB) {
  std::string json = R"({"CODE2CID": {}})";
  // Padding with spaces keeps the JSON valid, so the size is the only ground for refusal. The cap
  // is 64 * 1024 * 1024 = 67108864 bytes.
  json.resize(kMaxCMapDataBytes + 1, ' ');  // valid JSON, one byte past the cap
  CMapDataResult<CMapDataValue> document = parse_cmap_data(gzip(json), "big");
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().message,
            "failed to parse big: decompressed data larger than 67108864 bytes");
}

// A member that no builder uses may hold any valid JSON, negative and fractional numbers included.
// It still has to be well formed, since one syntax error rejects the whole document.
TEST(CMapDataFileTest, MembersThatAreNotReadAreStillParsed) {
  EXPECT_TRUE(cmap_of(R"({"other": [1, {"a": -1.5e3}, null], "CODE2CID": {"1": 2}})"));
  EXPECT_FALSE(parse_json(R"({"other": [1, {"a": }], "CODE2CID": {}})"));
}

// A temporary directory tree, removed at the end of the test.
class CMapDataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep the trees of tests running in parallel apart.
    root_ = fs::temp_directory_path() /
            ("kordune-cmap-data-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a tree left by an interrupted run could still be here and would
    // add files the test does not expect.
    fs::remove_all(root_);
    fs::create_directories(root_ / "cmap");
    // This name begins with "cmap" on purpose: a containment check that compared paths as plain
    // text would take it for part of the cmap directory.
    fs::create_directories(root_ / "cmap-other");
    fs::create_directories(root_ / "second");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The stream is a temporary that is destroyed at the end of the statement, so the file is
  // flushed and closed before the caller reads it. The parent directory must exist already,
  // because opening a stream does not create it.
  void write(const fs::path& path, std::string_view json) {
    std::vector<std::uint8_t> data = gzip(json);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
  }

  fs::path root_;
};

// Directories are tried in the order given, so B-H comes from cmap although second holds it too. A
// directory that does not exist is passed over and does not end the search.
TEST_F(CMapDataDirTest, FindsTheFileInTheFirstDirectoryThatHoldsIt) {
  write(root_ / "second" / "A-H.json.gz", "{}");
  write(root_ / "cmap" / "B-H.json.gz", "{}");
  write(root_ / "second" / "B-H.json.gz", "{}");
  const std::vector<fs::path> dirs = {root_ / "missing", root_ / "cmap", root_ / "second"};
  // Results are canonical paths. The expected value is made canonical as well, because the
  // temporary directory may itself be reached through a link.
  EXPECT_EQ(find_cmap_data_file(dirs, "A-H.json.gz"), fs::canonical(root_ / "second/A-H.json.gz"));
  EXPECT_EQ(find_cmap_data_file(dirs, "B-H.json.gz"), fs::canonical(root_ / "cmap/B-H.json.gz"));
  EXPECT_EQ(find_cmap_data_file(dirs, "C-H.json.gz"), std::nullopt);
  // Names may reach into sub-directories that stay inside.
  fs::create_directories(root_ / "cmap" / "sub");
  write(root_ / "cmap" / "sub" / "D-H.json.gz", "{}");
  EXPECT_EQ(find_cmap_data_file(dirs, "sub/D-H.json.gz"),
            fs::canonical(root_ / "cmap/sub/D-H.json.gz"));
  // A ".." in the name is not refused as such: what counts is where the resolved path ends up.
  EXPECT_EQ(find_cmap_data_file(dirs, "sub/../B-H.json.gz"),
            fs::canonical(root_ / "cmap/B-H.json.gz"));
}

// The files behind all four names exist, so an empty result can come only from the containment
// rule and not from a missing file.
TEST_F(CMapDataDirTest, RefusesFilesOutsideTheDirectory) {
  write(root_ / "outside.json.gz", "{}");
  write(root_ / "cmap-other" / "x.json.gz", "{}");
  fs::create_symlink(root_ / "outside.json.gz", root_ / "cmap" / "link.json.gz");
  const std::vector<fs::path> dirs = {root_ / "cmap"};
  // The names climb out with "..", enter the sibling that shares the prefix, give an absolute
  // path, and go through a link. The absolute one matters because joining a directory with an
  // absolute path drops the directory.
  const std::vector<std::string> names = {"../outside.json.gz", "../cmap-other/x.json.gz",
                                         (root_ / "outside.json.gz").string(), "link.json.gz"};
  for (const std::string& name : names) {
    EXPECT_EQ(find_cmap_data_file(dirs, name), std::nullopt) << name;
  }
  // A link that stays inside is followed; a dangling one does not exist.
  write(root_ / "cmap" / "target.json.gz", "{}");
  // A relative link target is resolved from the link's own directory, so this one points to
  // cmap/target.json.gz. The search then returns the target's path, not the link's.
  fs::create_symlink("target.json.gz", root_ / "cmap" / "inside.json.gz");
  fs::create_symlink("nowhere.json.gz", root_ / "cmap" / "dangling.json.gz");
  EXPECT_EQ(find_cmap_data_file(dirs, "inside.json.gz"),
            fs::canonical(root_ / "cmap/target.json.gz"));
  EXPECT_EQ(find_cmap_data_file(dirs, "dangling.json.gz"), std::nullopt);
  // A directory reached through a link counts by its canonical path.
  fs::create_directory_symlink(root_ / "cmap", root_ / "cmap-link");
  // The directory must be resolved just as the file is. Otherwise the file's canonical path under
  // cmap would seem to lie outside cmap-link and be refused.
  const std::vector<fs::path> linked = {root_ / "cmap-link"};
  EXPECT_EQ(find_cmap_data_file(linked, "target.json.gz"),
            fs::canonical(root_ / "cmap/target.json.gz"));
}

// The map name leads to the file name: "Test-V" is read from Test-V.json.gz, and its Unicode map
// from the same name with "to-unicode-" in front. The code document has no IS_VERTICAL, so the
// vertical mode comes from the name.
TEST_F(CMapDataDirTest, LoadsMapsByName) {
  write(root_ / "cmap" / "Test-V.json.gz", R"({"CODE2CID": {"65": 7}})");
  write(root_ / "cmap" / "to-unicode-Test-V.json.gz", R"({"CID2UNICHR_V": {"7": "x"}})");
  const std::vector<fs::path> dirs = {root_ / "cmap"};

  CMapDataResult<CMap> cmap = load_cmap_data(dirs, "Test-V");
  ASSERT_TRUE(cmap) << cmap.error().message;
  EXPECT_EQ(lookup(*cmap, "A"), 7u);
  EXPECT_TRUE(cmap->is_vertical());
  CMapDataResult<UnicodeMapData> map = load_unicode_map_data(dirs, "Test-V", true);
  ASSERT_TRUE(map) << map.error().message;
  EXPECT_EQ(map->map.get_unichr(7), "x");
  EXPECT_EQ(map->map.attrs().at("CMapName"), "Test-V");

  CMapDataResult<CMap> missing = load_cmap_data(dirs, "Test-H");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CMapDataError::Kind::NotFound);
  EXPECT_EQ(missing.error().message, "CMap not found: Test-H");
  // The message gives the prefixed name that was searched for, which tells a missing Unicode map
  // from a missing code map.
  CMapDataResult<UnicodeMapData> missing_map = load_unicode_map_data(dirs, "Test-H", false);
  ASSERT_FALSE(missing_map);
  EXPECT_EQ(missing_map.error().message, "CMap not found: to-unicode-Test-H");

  // The direction comes from the argument and not from the "-V" in the name. The file is therefore
  // found, and the failure is about the absent horizontal table.
  CMapDataResult<UnicodeMapData> wrong_direction = load_unicode_map_data(dirs, "Test-V", false);
  ASSERT_FALSE(wrong_direction);
  EXPECT_EQ(wrong_direction.error().message, "CID2UNICHR_H missing from Unicode map");
}

TEST_F(CMapDataDirTest, ReadErrorsNameThePath) {
  const fs::path missing = root_ / "cmap" / "missing.json.gz";
  // Reading a path directly skips the directory search, so a missing file gives the Open kind with
  // the system's error text and number, where the search would give NotFound.
  CMapDataResult<CMapDataValue> unopened = read_cmap_data_file(missing);
  ASSERT_FALSE(unopened);
  EXPECT_EQ(unopened.error().kind, CMapDataError::Kind::Open);
  EXPECT_EQ(unopened.error().message,
            "failed to open " + missing.string() + ": No such file or directory (os error 2)");

  // Only regular files are opened, and without waiting.
  fs::create_directory(root_ / "cmap" / "dir.json.gz");
  // POSIX lets a directory be opened for reading, so a successful open proves nothing and the file
  // type needs a check of its own.
  CMapDataResult<CMapDataValue> directory = read_cmap_data_file(root_ / "cmap" / "dir.json.gz");
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().kind, CMapDataError::Kind::Open);
  EXPECT_EQ(directory.error().message,
            "failed to open " + (root_ / "cmap" / "dir.json.gz").string() +
                ": not a regular file");
}

// A FIFO (or a directory) named like a data file counts as absent: the search goes on to the
// next directory and never waits for a writer, which would hold the interpreter lock.
TEST_F(CMapDataDirTest, CandidatesThatAreNotRegularFilesAreAbsent) {
  const fs::path fifo = root_ / "cmap" / "Pipe-H.json.gz";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A writer with bytes waiting, so that a reader that did open the FIFO would fail, not hang.
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  // Linux opens a FIFO for reading and writing at once without a partner, whereas a non-blocking
  // open for writing only would fail while no reader exists.
  ASSERT_GE(writer, 0);
  // The eight bytes stay in the pipe as long as the descriptor is open, so it is closed only after
  // the last lookup.
  ASSERT_EQ(::write(writer, "not gzip", 8), 8);
  fs::create_directory(root_ / "cmap" / "Dir-H.json.gz");
  const std::vector<fs::path> dirs = {root_ / "cmap"};
  for (const char* name : {"Pipe-H", "Dir-H"}) {
    EXPECT_EQ(find_cmap_data_file(dirs, std::string(name) + ".json.gz"), std::nullopt) << name;
    CMapDataResult<CMap> absent = load_cmap_data(dirs, name);
    ASSERT_FALSE(absent) << name;
    // The kind is NotFound and not Open, because the candidate is dropped during the search and
    // never reaches the reader.
    EXPECT_EQ(absent.error().kind, CMapDataError::Kind::NotFound);
    EXPECT_EQ(absent.error().message, std::string("CMap not found: ") + name);
  }
  // A regular file of the name in a later directory is found.
  write(root_ / "second" / "Pipe-H.json.gz", R"({"CODE2CID": {"65": 5}})");
  // The directory with the FIFO still comes first, so finding CID 5 proves that the search moved
  // past it.
  const std::vector<fs::path> both = {root_ / "cmap", root_ / "second"};
  CMapDataResult<CMap> later = load_cmap_data(both, "Pipe-H");
  ASSERT_TRUE(later) << later.error().message;
  EXPECT_EQ(lookup(*later, "A"), 5u);
  ::close(writer);
}

}  // namespace
}  // namespace kordune
