/*
 * Checks the table of Latin glyph names with their codes in four encodings, then the code-to-text
 * maps built from it. The table tests count and sample the columns, and the same counts return as
 * the sizes of the base maps, so a changed table row can break both. The last test overlays a list
 * of differences on a base map, where codes set a position and glyph names fill it.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/font/encoding_db.h"
#include "core/font/latin_encoding.h"

namespace kordune {
namespace {

// The order matters: the expected counts and the code lists below are matched to these columns by
// index.
constexpr LatinEncoding kColumns[] = {LatinEncoding::Standard, LatinEncoding::MacRoman,
                                      LatinEncoding::WinAnsi, LatinEncoding::PDFDoc};

// Each count is the number of rows that have a code in that column. A glyph missing from an
// encoding has an empty code, so the counts stay below the 230 rows.
TEST(EncodingTest, LatinTableColumns) {
  const auto rows = latin_encoding();
  ASSERT_EQ(rows.size(), 230u);
  const std::size_t expected_counts[] = {149, 208, 217, 229};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(
        std::count_if(rows.begin(), rows.end(),
                      [&](const LatinEncodingRow& r) { return r.code(kColumns[i]).has_value(); }),
        static_cast<std::ptrdiff_t>(expected_counts[i]));
  }
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                             [](const auto& a, const auto& b) { return a.name < b.name; }));
}

// These glyphs sit at different codes from one encoding to the next. Code 0x27, for instance, is
// quoteright in the Standard column but quotesingle in the other three, so swapped columns would
// show up here.
TEST(EncodingTest, LatinTableTellingRows) {
  using Codes = std::array<std::optional<std::uint8_t>, 4>;
  const std::nullopt_t no = std::nullopt;
  const std::pair<std::string_view, Codes> cases[] = {
      {"space", {0x20, 0x20, 0x20, 0x20}},
      {"nbspace", {no, 0xCA, 0xA0, no}},
      {"quoteright", {0x27, 0xD5, 0x92, 0x90}},
      {"quotesingle", {0xA9, 0x27, 0x27, 0x27}},
      {"quoteleft", {0x60, 0xD4, 0x91, 0x8F}},
      {"grave", {0xC1, 0x60, 0x60, 0x60}},
      {"bullet", {0xB7, 0xA5, 0x95, 0x80}},
      {"Euro", {no, no, 0x80, 0xA0}},
      {"fi", {0xAE, 0xDE, no, 0x93}},
      {"breve", {0xC6, 0xF9, no, 0x18}},
      {"minus", {no, no, no, 0x8A}},
  };
  const auto rows = latin_encoding();
  for (const auto& [name, codes] : cases) {
    auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.name == name; });
    ASSERT_NE(it, rows.end()) << name;
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(it->code(kColumns[i]), codes[i]) << name << i;
  }
}

using Expect = std::pair<int, std::optional<std::string>>;

// An expected value without text means that the code must be absent from the map. Codes that are
// not listed are not checked, so callers compare the map size separately. A failed ASSERT_NE
// leaves only this helper, and the calling test goes on.
void expect_map(const Cid2Unicode& map, std::initializer_list<Expect> expected,
                const std::string& context) {
  for (const auto& [code, text] : expected) {
    auto it = map.find(static_cast<std::uint8_t>(code));
    if (!text) {
      EXPECT_EQ(it, map.end()) << context << " code " << code;
    } else {
      ASSERT_NE(it, map.end()) << context << " code " << code;
      EXPECT_EQ(it->second, *text) << context << " code " << code;
    }
  }
}

TEST(EncodingTest, BaseEncodings) {
  const auto win = EncodingDB::get_encoding("WinAnsiEncoding");
  EXPECT_EQ(win.size(), 217u);
  expect_map(win,
             {{0x27, "'"},
              {0x60, "`"},
              {0x80, "\u20AC"},
              {0x92, "\u2019"},
              {0xA0, "\u00A0"},
              {0x41, "A"},
              {0xAD, std::nullopt},
              {0x81, std::nullopt}},
             "WinAnsi");

  const auto standard = EncodingDB::get_encoding("StandardEncoding");
  EXPECT_EQ(standard.size(), 149u);
  expect_map(standard, {{0x27, "\u2019"}, {0x60, "\u2018"}, {0xAE, "\uFB01"}, {0x80, std::nullopt}},
             "Standard");
  // A name that is not recognised gives the Standard map and not an empty one. Matching is exact,
  // so "winansiencoding" in lower case falls back as well.
  for (std::string_view other : {"Foo", "", "MacExpertEncoding", "winansiencoding"}) {
    EXPECT_EQ(EncodingDB::get_encoding(other), standard) << other;
  }

  const auto pdfdoc = EncodingDB::get_encoding("PDFDocEncoding");
  EXPECT_EQ(pdfdoc.size(), 229u);
  expect_map(pdfdoc,
             {{0x18, "\u02D8"},
              {0xA0, "\u20AC"},
              {0x00, std::nullopt},
              {0x17, std::nullopt},
              {0xAD, std::nullopt}},
             "PDFDoc");

  const auto mac = EncodingDB::get_encoding("MacRomanEncoding");
  EXPECT_EQ(mac.size(), 208u);
  expect_map(mac, {{0xCA, "\u00A0"}, {0xDE, "\uFB01"}, {0x7F, std::nullopt}}, "MacRoman");
}

TEST(EncodingTest, Differences) {
  struct Case {
    std::string_view base;
    std::vector<DiffEntry> differences;
    std::initializer_list<Expect> expected;
  };
  const auto code = DiffEntry::code;
  const auto name = [](const char* n) { return DiffEntry::name(n); };
  // A code sets the position, and each name then uses one position and moves on: after 65, "B"
  // lands on 65 and "C" on 66, while 67 keeps its base value. A name that gives no text, such as
  // notdef, still uses its position but leaves the base entry there. Past 255 nothing wraps round
  // to 0. Of two codes in a row, the second counts. In names, "f_i" joins its parts, and the
  // suffix ".sc" is ignored.
  const Case cases[] = {
      {"WinAnsiEncoding", {code(65), name("B"), name("C")}, {{65, "B"}, {66, "C"}, {67, "C"}}},
      {"StandardEncoding", {name("a"), code(32), name("b")}, {{32, "b"}, {33, "!"}}},
      {"StandardEncoding", {code(255), name("a"), name("b")}, {{255, "a"}, {0, std::nullopt}}},
      {"StandardEncoding", {code(65), name("notdef"), name("x")}, {{65, "A"}, {66, "x"}}},
      {"StandardEncoding", {code(65), name("f_i")}, {{65, "fi"}}},
      {"StandardEncoding",
       {code(65), name("uni0416.sc"), code(1), name("u1F600")},
       {{65, "\u0416"}, {1, "\U0001F600"}}},
      {"StandardEncoding", {code(10), code(20), name("A")}, {{10, std::nullopt}, {20, "A"}}},
      {"WinAnsiEncoding", {code(0x80), name("nosuchglyph")}, {{0x80, "\u20AC"}}},
  };
  for (const auto& c : cases) {
    expect_map(EncodingDB::get_encoding(c.base, c.differences), c.expected, std::string(c.base));
  }
}

}  // namespace
}  // namespace kordune
