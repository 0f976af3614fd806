/*
 * Checks the conversions of strings, numbers and boxes to text, largely by running tables of
 * inputs through one function and comparing with literal results. Expected characters beyond ASCII
 * are often built from code points by utf8(). One test holds decode_text to the table of
 * pdf_doc_encoding(), byte by byte, so that the two cannot drift apart. The tests share no state
 * and can run in any order.
 */
#include "core/utils/text.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace kordune {
namespace {

// Code point 0 has to come out as one NUL byte, not as an empty string: the undefined bytes
// compare against that.
std::string utf8(char32_t cp) {
  std::string out;
  append_utf8(out, cp);
  return out;
}

// Both texts are std::string because they may hold NULs; such a case passes its length, as a plain
// literal would end at the first NUL.
struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string text;
};

TEST(TextTest, DecodeText) {
  // FE FF together select big-endian UTF-16; a single FE is an ordinary letter. The pair D83D DE00
  // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner becomes U+FFFD
  // and decoding goes on with the next unit.
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"ascii", "Hello", "Hello"},
      {"utf16 letter", std::string("\xFE\xFF\x00\x41", 4), "A"},
      {"utf16 unpaired high surrogate", std::string("\xFE\xFF\xD8\x00", 4), utf8(0xFFFD)},
      {"utf16 lone low surrogate", std::string("\xFE\xFF\xDC\x00\x00\x42", 6),
       utf8(0xFFFD) + "B"},
      {"utf16 surrogate pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), utf8(0x1F600)},
      {"utf16 odd byte dropped", std::string("\xFE\xFF\x00\x41\x42", 5), "A"},
      {"utf16 mark only", "\xFE\xFF", ""},
      {"single FE", "\xFE", utf8(0xFE)},
      {"utf8 mark is not recognised", "\xEF\xBB\xBF", utf8(0xEF) + utf8(0xBB) + utf8(0xBF)},
      {"utf16le mark is not recognised", "\xFF\xFE", utf8(0xFF) + utf8(0xFE)},
      {"control byte kept", "\x16", "\x16"},
      {"nul kept", std::string("\x00", 1), std::string("\x00", 1)},
      {"breve", "\x18", utf8(0x02D8)},
      {"tilde accent", "\x1F", utf8(0x02DC)},
      {"bullet", "\x80", utf8(0x2022)},
      {"minus", "\x8A", utf8(0x2212)},
      {"fi ligature", "\x93", utf8(0xFB01)},
      {"zcaron", "\x9E", utf8(0x017E)},
      {"euro", "\xA0", utf8(0x20AC)},
      {"undefined 7F", "\x7F", std::string("\x00", 1)},
      {"undefined 9F", "\x9F", std::string("\x00", 1)},
      {"undefined AD", "\xAD", std::string("\x00", 1)},
      {"latin1 e acute", "\xE9", utf8(0xE9)},
      {"latin1 y dieresis", "\xFF", utf8(0xFF)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_text(c.bytes), c.text) << c.name;
  }
}

TEST(TextTest, PdfDocEncodingAgreesWithDecodeText) {
  const auto& table = pdf_doc_encoding();
  // One byte cannot hold the two-byte mark, so even FE and FF are looked up in the table here.
  for (int byte = 0; byte < 256; ++byte) {
    std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(decode_text(one), utf8(table[byte])) << byte;
  }
  // Printable ASCII and the upper Latin-1 half (but for the undefined AD) are unchanged.
  for (int byte = 0x20; byte < 0x7F; ++byte) EXPECT_EQ(table[byte], char32_t(byte));
  // Starts at A1 because A0 is the euro sign in this encoding.
  for (int byte = 0xA1; byte < 0x100; ++byte) {
    EXPECT_EQ(table[byte], byte == 0xAD ? char32_t(0) : char32_t(byte)) << byte;
  }
}

TEST(TextTest, ShortenStr) {
  const std::string twenty = "abcdefghijklmnopqrst";
  const std::string wide8 = "éééééééé";  // eight two-byte characters
  // The size counts characters, not bytes. The joint " ... " takes 5 and the rest is halved,
  // rounding down: size 10 leaves 5, so 2 at each end and 9 characters in all; size 11 leaves 6,
  // so 3 at each end. At sizes 5 and 3 the text is simply cut.
  struct Case {
    std::string text;
    std::size_t size;
    std::string expected;
  } cases[] = {
      {twenty, 10, "ab ... st"},
      {twenty, 11, "abc ... rst"},
      {twenty, 5, "abcde"},
      {twenty, 0, ""},
      {"abc", 5, "abc"},
      {"abcdefghij", 10, "abcdefghij"},
      {wide8, 8, wide8},
      {wide8, 7, "é ... é"},
      {wide8, 3, "ééé"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shorten_str(c.text, c.size), c.expected) << c.text << " " << c.size;
  }
}

TEST(TextTest, MakeCompatStrDropsOnlyNul) {
  EXPECT_EQ(make_compat_str(std::string("a\0b\0\0c\x01", 7)), "abc\x01");
  EXPECT_EQ(make_compat_str("é"), "é");
}

TEST(TextTest, FormatIntAlpha) {
  // There is no zero digit: 27 = 1 * 26 + 1 is "aa" and 702 = 26 * 26 + 26 is "zz", the last of
  // two letters. Zero therefore has no form.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1, "a"}, {26, "z"}, {27, "aa"}, {52, "az"}, {53, "ba"}, {702, "zz"}, {703, "aaa"},
      {18278, "zzz"}, {18279, "aaaa"},
  };
  for (const auto& [value, text] : cases) {
    auto result = format_int_alpha(value);
    ASSERT_TRUE(result) << value;
    EXPECT_EQ(*result, text) << value;
  }
  auto zero = format_int_alpha(0);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().text(), "value must be positive");
}

TEST(TextTest, FormatIntRoman) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {1, "i"}, {4, "iv"}, {5, "v"}, {8, "viii"}, {9, "ix"}, {14, "xiv"}, {40, "xl"},
      {90, "xc"}, {400, "cd"}, {1999, "mcmxcix"}, {2024, "mmxxiv"}, {3999, "mmmcmxcix"},
  };
  for (const auto& [value, text] : cases) {
    auto result = format_int_roman(value);
    ASSERT_TRUE(result) << value;
    EXPECT_EQ(*result, text) << value;
  }
  // 4000 itself is refused, so the range in the message excludes its upper end.
  for (std::uint64_t bad : {std::uint64_t{0}, std::uint64_t{4000}, ~std::uint64_t{0}}) {
    auto result = format_int_roman(bad);
    ASSERT_FALSE(result) << bad;
    EXPECT_EQ(result.error().text(), "value must be in range 1..4000");
  }
}

TEST(TextTest, EncEscapesTheFiveCharacters) {
  EXPECT_EQ(enc("plain text é"), "plain text é");
  EXPECT_EQ(enc("Tom & Jerry say \"hi\""), "Tom &amp; Jerry say &quot;hi&quot;");
  EXPECT_EQ(enc("<a href='x'>"), "&lt;a href=&#x27;x&#x27;&gt;");
  // An entity already in the text is not recognised: its ampersand is escaped again.
  EXPECT_EQ(enc("&amp;"), "&amp;amp;");
}

TEST(TextTest, EncReturnsTheInputBufferWhenNothingIsEscaped) {
  // Long enough not to fit in the string object itself, so that moving it hands over the heap
  // buffer; a short string would change address.
  std::string text(100, 'x');
  const char* buffer = text.data();
  std::string out = enc(std::move(text));
  EXPECT_EQ(out.data(), buffer);
}

TEST(TextTest, Bbox2Str) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(bbox2str({0, 0, 612, 792}), "0.000,0.000,612.000,792.000");
  // 1.0005 is stored just below the halfway point and so rounds down; 1e20 is written without an
  // exponent.
  EXPECT_EQ(bbox2str({1.0005, -2.5, 0.0004, 1e20}),
            "1.000,-2.500,0.000,100000000000000000000.000");
  EXPECT_EQ(bbox2str({nan, inf, -inf, 0.1239}), "NaN,inf,-inf,0.124");
}

}  // namespace
}  // namespace kordune

namespace kordune {
namespace {

TEST(TextTest, ValidUtf8IsStrict) {
  // The surrogate and the last four-byte case have well-shaped bytes and fail only on their
  // values, U+D800 and U+110000.
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},                  // é
      {"\xF0\x9F\x98\x80", true},          // an emoji
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xED\xA0\x80", false},             // a surrogate
      {"\xF4\x90\x80\x80", false},         // past U+10FFFF
      {"\xC3", false},                     // cut short
      {"\xE9t\xE9", false},                // Latin-1 bytes
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

TEST(TextTest, NextUtf8CharReadsOneCharacterOrTheLongestIllFormedPrefix) {
  struct Case {
    std::string text;
    std::size_t length;
    // -1 for ill-formed input, where the length tells how many bytes form the bad prefix.
    std::int32_t code;
  };
  // E0 A0 could still begin a character, so both bytes count; E0 80 could not, since E0 needs A0
  // to BF next, so only the lead byte does.
  const Case cases[] = {
      {"ab", 1, 'a'},
      {"\xC3\xA9x", 2, 0xE9},
      {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xFF", 1, -1},                    // never a lead byte
      {"\x80\x80", 1, -1},                // a stray continuation byte
      {"\xC0\xAF", 1, -1},                // overlong: C0 begins no well-formed sequence
      {"\xE0\xA0", 2, -1},                // cut short after two bytes
      {"\xE0\x80\x80", 1, -1},            // overlong three-byte form
      {"\xED\xA0\x80", 1, -1},            // a surrogate
      {"\xF0\x9F\x98x", 3, -1},           // the fourth byte missing
      {"\xF4\x90\x80\x80", 1, -1},        // past U+10FFFF
  };
  for (const Case& c : cases) {
    const Utf8Char read = next_utf8_char(c.text);
    EXPECT_EQ(read.length, c.length) << c.text;
    EXPECT_EQ(read.code, c.code) << c.text;
  }
}

}  // namespace
}  // namespace kordune
