/*
 * Tests the scanner that splits PostScript-style input into tokens with their start offsets. The
 * table tests give an input, its tokens and the error that ends the scan, if there is one, and
 * check compares them with what scan_all collects. The remaining tests drive a parser by hand to
 * see where it stands after each token or error, since some errors keep the position and others
 * move past the bad input. next_token has two levels of result: a failure, or a success that is
 * empty at the end of the input.
 */
#include "core/parser/ps_base_parser.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/token_helpers.h"

namespace kordune {
namespace {

using testing::Bool;
using testing::Int;
using testing::Kw;
using testing::Lit;
using testing::Real;
using testing::scan_all;
using testing::Str;
using testing::Word;

// Each position is the offset of the token's first byte. An empty error text means that the scan
// ran to the end of the input.
struct TokenCase {
  std::string input;
  std::vector<PositionedToken> tokens;
  std::string error = {};  // display text of the error that ends the scan, if any
};

// The tokens found before an error are compared too, so a case can show that earlier input is
// still delivered.
void check(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    auto scan = scan_all(c.input);
    EXPECT_EQ(scan.tokens, c.tokens);
    EXPECT_EQ(scan.error, c.error);
  }
}

// A comment ends at a line feed, a carriage return or the pair of both, and separates tokens as
// whitespace does: in "1%x\n2" the 2 starts at 4. A zero byte counts as whitespace; its case gives
// an explicit length because a plain literal would end there.
TEST(PSBaseParserTest, WhitespaceCommentsAndPositions) {
  check({
      {"% note\r\n42", {{8, Int(42)}}},
      {"%a\n%b\r%c\r\n 7", {{11, Int(7)}}},
      {"", {}},
      {" \t\r\n\f", {}},
      {std::string("\0 1", 3), {{2, Int(1)}}},
      {"% only a comment", {}},
      {"1%x\n2", {{0, Int(1)}, {4, Int(2)}}},
      {"/A 12 (str)", {{0, Lit("A")}, {3, Int(12)}, {6, Str("str")}}},
  });
}

// Octal escapes take up to three digits and keep the low eight bits: \777 is 511 and gives 0xFF,
// \400 gives 0, and \1234 is "S" followed by "4". An unknown escape such as \q loses only its
// backslash. An escaped line end disappears, with "\r\n" counted as one, while an unescaped one is
// kept as it stands. Balanced parentheses nest, but escaped ones do not count.
TEST(PSBaseParserTest, LiteralStrings) {
  check({
      {"(a(b)c)", {{0, Str("a(b)c")}}},
      {"(a\\)b)", {{0, Str("a)b")}}},
      {"(\\101\\60)", {{0, Str("A0")}}},
      {"(\\777\\400\\1234\\08)", {{0, Str(std::string("\xFF\0S4\0" "8", 6))}}},
      {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", {{0, Str("\n\r\t\b\f()\\q")}}},
      {"(a\\\r\nb)", {{0, Str("ab")}}},
      {"(a\\\nb)", {{0, Str("ab")}}},
      {"(a\\\rb)", {{0, Str("ab")}}},
      {"(a\r\nb\rc)", {{0, Str("a\r\nb\rc")}}},
      {"(\\()x", {{0, Str("(")}, {4, Word("x")}}},
      {"()", {{0, Str("")}}},
      {"(abc\\", {}, "unexpected end of input"},
      {"(abc", {}, "unexpected end of input"},
      {"((a)", {}, "unexpected end of input"},
      {"(", {}, "unexpected end of input"},
  });
}

// An unclosed string uses up the rest of the input. The failure is therefore reported once, and
// the next call succeeds with an empty result.
TEST(PSBaseParserTest, UnterminatedStringLeavesPositionAtEnd) {
  PSBaseParser parser{std::string_view("1 (abc")};
  ASSERT_TRUE(parser.next_token().has_value());
  EXPECT_FALSE(parser.next_token().has_value());
  EXPECT_EQ(parser.tell(), 6u);
  auto after = parser.next_token();
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
}

// "#" with two hex digits becomes one byte, so "#42" is "B". Otherwise just the "#" is dropped and
// what follows is kept: "/A#4" gives "A4". A slash with nothing after it is an empty name, not an
// error.
TEST(PSBaseParserTest, Names) {
  check({
      {"/A#42C", {{0, Lit("ABC")}}},
      {"/A#4", {{0, Lit("A4")}}},
      {"/A#zz", {{0, Lit("Azz")}}},
      {"/A#", {{0, Lit("A")}}},
      {"/#E9", {{0, Lit("\xE9")}}},
      {"/a#20b", {{0, Lit("a b")}}},
      {"/ x", {{0, Lit("")}, {2, Word("x")}}},
      {"/A/B", {{0, Lit("A")}, {2, Lit("B")}}},
      {"/A(s)", {{0, Lit("A")}, {2, Str("s")}}},
      {"/\x80\xFF", {{0, Lit("\x80\xFF")}}},
      {"/Type/Page", {{0, Lit("Type")}, {5, Lit("Page")}}},
  });
}

// A missing last digit counts as zero, so "<414>" gives 0x41 and 0x40. A byte that is neither a
// digit nor whitespace ends the string and is left for the next token, as the "x" at offset 3 in
// "<41x". Only the end of the input is an error.
TEST(PSBaseParserTest, HexStrings) {
  check({
      {"<41 42>", {{0, Str("AB")}}},
      {"<414>", {{0, Str("A@")}}},
      {"<A>", {{0, Str("\xA0")}}},
      {"<ABC>", {{0, Str("\xAB\xC0")}}},
      {"<>", {{0, Str("")}}},
      {"<6a6B>", {{0, Str("jk")}}},
      {"<41x", {{0, Str("A")}, {3, Word("x")}}},
      {"<4 1\n\t\f\r>", {{0, Str("A")}}},
      {"<41", {}, "unexpected end of input"},
      {"<", {}, "unexpected end of input"},
      {"< 41 42 43 44 45 46 47 48 49 4a>", {{0, Str("ABCDEFGHIJ")}}},
      {"<414243444546474849404142434445464748494041424344>",
       {{0, Str("ABCDEFGHI@ABCDEFGHI@ABCD")}}},
      {"<4142434445464748494041424344]1", {{0, Str("ABCDEFGHI@ABCD")}, {29, Kw(KeywordId::ArrayEnd)}, {30, Int(1)}}},
  });
}

// Unlike an unclosed literal string, this one leaves the position at its "<", here offset 2, so
// another call would start at the same string again.
TEST(PSBaseParserTest, UnterminatedHexStringLeavesPositionAtItsStart) {
  PSBaseParser parser{std::string_view("1 <41 42 43 44 45 46 47 48 49")};
  ASSERT_TRUE(parser.next_token().has_value());
  auto error = parser.next_token();
  ASSERT_FALSE(error.has_value());
  EXPECT_EQ(error.error().kind(), PdfError::Kind::UnexpectedEof);
  EXPECT_EQ(parser.tell(), 2u);
}

// Hex strings of every length and alignment, with whitespace and a terminator at each offset,
// decode to the bytes they were made from (the block reader must match the byte reader).
TEST(PSBaseParserTest, HexStringsOfEveryAlignment) {
  // The fixed seed gives the same inputs on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const char* digits = "0123456789abcdefABCDEF";
  // The length is given because the last of the six whitespace bytes is a zero.
  const std::string spaces = std::string(" \t\n\f\r\0", 6);
  for (int length = 0; length < 48; ++length) {
    for (const char* terminator : {">", "x", "\x80", "/", ")"}) {
      std::string expected;
      std::string input = "<";
      for (int i = 0; i < length; ++i) {
        // Picks one of the 22 digits above, which include both cases of the letters, for each half
        // of the byte.
        const unsigned high = rng() % 22, low = rng() % 22;
        // Setting bit 0x20 turns an upper-case letter into lower case, so "B" and "b" both give
        // 11.
        const auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        input += digits[high];
        if (rng() % 3 == 0) input += spaces[rng() % spaces.size()];
        input += digits[low];
        if (rng() % 4 == 0) input += spaces[rng() % spaces.size()];
        // The shift binds tighter than the "or": digits "4" and "b" give 4 << 4 | 11, which is
        // 0x4B.
        expected += static_cast<char>(value(digits[high]) << 4 | value(digits[low]));
      }
      input += terminator;
      SCOPED_TRACE(::testing::PrintToString(input));
      PSBaseParser parser{std::string_view(input)};
      auto token = parser.next_token();
      ASSERT_TRUE(token.has_value() && token->has_value());
      EXPECT_EQ((*token)->token, Str(expected));
      const bool consumed = terminator[0] == '>';
      // A closing ">" belongs to the string. Any other terminator used here stays unread, which
      // leaves the position one byte before the end.
      EXPECT_EQ(parser.tell(), input.size() - (consumed ? 0 : 1));
    }
  }
}

// A single ">" or an unmatched ")" is returned as a word, not as an error. Doubled brackets are
// matched first: "<<<41>>>" reads as "<<", then "<41>", then ">>".
TEST(PSBaseParserTest, Delimiters) {
  check({
      {"<< >>", {{0, Kw(KeywordId::DictStart)}, {3, Kw(KeywordId::DictEnd)}}},
      {"> x", {{0, Word(">")}, {2, Word("x")}}},
      {">", {{0, Word(">")}}},
      {") 1", {{0, Word(")")}, {2, Int(1)}}},
      {"[]{}", {{0, Kw(KeywordId::ArrayStart)}, {1, Kw(KeywordId::ArrayEnd)},
                {2, Kw(KeywordId::BraceOpen)}, {3, Kw(KeywordId::BraceClose)}}},
      {"<<<41>>>", {{0, Kw(KeywordId::DictStart)}, {2, Str("A")}, {6, Kw(KeywordId::DictEnd)}}},
  });
}

// The expected reals repeat a sum of fraction and whole part, such as 345.0 / 1000.0 + 12.0,
// because the values are compared without tolerance. There is no exponent form, so "1e5" is 1 and
// the word "e5". Integers outside 64 bits are errors, while reals of that length are accepted. A
// sign or a point alone is a word, but a sign and a point without digits is an invalid number.
TEST(PSBaseParserTest, Numbers) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  const std::int64_t min = std::numeric_limits<std::int64_t>::min();
  check({
      {"0 -17 +4 007", {{0, Int(0)}, {2, Int(-17)}, {6, Int(4)}, {9, Int(7)}}},
      {"-.5 +.5 5. .25", {{0, Real(-0.5)}, {4, Real(0.5)}, {8, Real(5.0)}, {11, Real(0.25)}}},
      {"12.345", {{0, Real(345.0 / 1000.0 + 12.0)}}},
      {"-3.1", {{0, Real(-(1.0 / 10.0 + 3.0))}}},
      {"1e5", {{0, Int(1)}, {1, Word("e5")}}},
      {"1.2.3", {{0, Real(0.2 + 1.0)}, {3, Real(0.3)}}},
      {"5abc", {{0, Int(5)}, {1, Word("abc")}}},
      {"-5-3", {{0, Int(-5)}, {2, Int(-3)}}},
      {"- -x +", {{0, Word("-")}, {2, Word("-x")}, {5, Word("+")}}},
      {". .x", {{0, Word(".")}, {2, Word(".x")}}},
      {"123456789012345678 1234567890123456789",
       {{0, Int(123456789012345678)}, {19, Int(1234567890123456789)}}},
      {"0.123456789012345678 -0.1234567890123456789",
       {{0, Real(123456789012345678.0 / 1e18)}, {21, Real(-(1234567890123456789.0 / 1e19))}}},
      {"9223372036854775807", {{0, Int(max)}}},
      {"-9223372036854775808", {{0, Int(min)}}},
      {"-0009223372036854775807", {{0, Int(-max)}}},
      {"123456789012345678901234.5", {{0, Real(123456789012345678901234.5)}}},
      {"3.99999999999999999999", {{0, Real(3.99999999999999999999)}}},
      {"0.0000000000000000000001", {{0, Real(1.0 / 1e22)}}},
      {"-0.9999999999999999999 9999999999999999999", {{0, Real(-0.9999999999999999999)}},
       "invalid token at position 23: invalid int: 9999999999999999999"},
      {"9223372036854775808", {}, "invalid token at position 0: invalid int: 9223372036854775808"},
      {"1 -9223372036854775809", {{0, Int(1)}},
       "invalid token at position 2: invalid int: -9223372036854775809"},
      {"+9223372036854775808", {}, "invalid token at position 0: invalid int: +9223372036854775808"},
      {"+.", {}, "invalid token at position 0: invalid number"},
      {"x -.y", {{0, Word("x")}}, "invalid token at position 2: invalid number"},
  });
}

TEST(PSBaseParserTest, NegativeZeroAndHugeReals) {
  auto scan = scan_all("-0.0 -.0 1" + std::string(400, '0') + ".5 -0." + std::string(400, '0') + "1234567890123456789012");
  // Stops before the indexing below if a number was split or refused.
  ASSERT_EQ(scan.tokens.size(), 4u);
  // Negative zero equals zero under ==, so only the sign bit can show that the minus was kept.
  EXPECT_TRUE(std::signbit(*scan.tokens[0].token.real_if()));
  EXPECT_TRUE(std::signbit(*scan.tokens[1].token.real_if()));
  // A one with 400 zeros is beyond the range of a double and becomes infinity, not an error. The
  // last number is too small and becomes negative zero.
  EXPECT_EQ(*scan.tokens[2].token.real_if(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(*scan.tokens[3].token.real_if(), 0.0);
  EXPECT_TRUE(std::signbit(*scan.tokens[3].token.real_if()));
}

TEST(PSBaseParserTest, ErrorsThatKeepThePositionRepeat) {
  PSBaseParser parser{std::string_view("+. 1")};
  // The second round meets the same error because the position has not moved. A caller that wants
  // to go on has to step over the bad input itself, as set_pos does below.
  for (int i = 0; i < 2; ++i) {
    auto r = parser.next_token();
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), PdfError::token_error(0, "invalid number"));
    EXPECT_EQ(parser.tell(), 0u);
  }
  parser.set_pos(2);
  auto r = parser.next_token();
  ASSERT_TRUE(r.has_value() && r->has_value());
  EXPECT_EQ(**r, (PositionedToken{3, Int(1)}));
}

// An integer out of range is consumed although it fails, so the scan can go on: the position is
// 20, just after its digits.
TEST(PSBaseParserTest, InvalidIntMovesPastTheToken) {
  PSBaseParser parser{std::string_view("99999999999999999999 7")};
  EXPECT_FALSE(parser.next_token().has_value());
  EXPECT_EQ(parser.tell(), 20u);
  auto r = parser.next_token();
  ASSERT_TRUE(r.has_value() && r->has_value());
  EXPECT_EQ((*r)->token, Int(7));
}

// "true" and "false" become boolean tokens, while "null" stays a keyword. Keywords match whole
// words only, so "truex" is a plain word. A delimiter or a comment sign ends a word without a
// space, as in "f*[" and "endobj%c".
TEST(PSBaseParserTest, Keywords) {
  check({
      {"true false", {{0, Bool(true)}, {5, Bool(false)}}},
      {"null R obj", {{0, Kw(KeywordId::Null)}, {5, Kw(KeywordId::R)}, {7, Kw(KeywordId::Obj)}}},
      {"truex", {{0, Word("truex")}}},
      {"BT T* ' \"", {{0, Kw(KeywordId::BT)}, {3, Kw(KeywordId::TStar)},
                      {6, Kw(KeywordId::Quote)}, {8, Kw(KeywordId::DoubleQuote)}}},
      {"f*[", {{0, Kw(KeywordId::FStar)}, {2, Kw(KeywordId::ArrayStart)}}},
      {"\x80q q", {{0, Word("\x80q")}, {3, Kw(KeywordId::Qq)}}},
      {"endobj%c\nstream", {{0, Kw(KeywordId::EndObj)}, {9, Kw(KeywordId::Stream)}}},
  });
}

// The views the scanner hands out turn into the same tokens as next_token builds, also when
// decoded bytes share the scanner's scratch buffer from one token to the next.
TEST(PSBaseParserTest, ScannedViewsMatchTokens) {
  // Strings and names that need decoding alternate with plain ones, so that bytes left over from
  // an earlier token would show up.
  const std::string input =
      "(a\\nb) /N#41 <4142> (plain) /M#42 <43> 12 -.5 true R foo ) > (x(y)z) [";
  PSBaseParser tokens{std::string_view(input)};
  PSBaseParser views{std::string_view(input)};
  // One view is reused for every token, as a caller in a loop would do.
  TokenView view;
  for (;;) {
    auto token = tokens.next_token();
    auto found = views.scan(view);
    ASSERT_TRUE(token.has_value() && found.has_value());
    // Both parsers must reach the end at the same step; comparing this first keeps the loop from
    // reading a token that only one of them has.
    ASSERT_EQ(token->has_value(), *found);
    if (!*found) break;
    EXPECT_EQ((*token)->pos, view.pos);
    // The view is turned into a token before the next scan, which may overwrite the bytes it
    // refers to.
    EXPECT_EQ((*token)->token, view.to_token());
    EXPECT_EQ(tokens.tell(), views.tell());
  }
}

TEST(PSBaseParserTest, SetPosAndRemaining) {
  PSBaseParser parser{std::string_view("1 2 3")};
  // A position beyond the input is accepted and acts as the end: the next call succeeds with an
  // empty result, and nothing remains.
  parser.set_pos(99);
  auto end = parser.next_token();
  ASSERT_TRUE(end.has_value());
  EXPECT_FALSE(end->has_value());
  EXPECT_TRUE(parser.remaining().empty());
  // Moving back is allowed too. token_pos follows the new position at once, before a token has
  // been read from there.
  parser.set_pos(1);
  EXPECT_EQ(parser.token_pos(), 1u);
  auto two = parser.next_token();
  ASSERT_TRUE(two.has_value() && two->has_value());
  EXPECT_EQ(**two, (PositionedToken{2, Int(2)}));
  EXPECT_EQ(parser.tell(), 3u);
  EXPECT_EQ(parser.remaining().size(), 2u);
}

TEST(PSBaseParserTest, FromBytesCopiesTheInput) {
  std::string input = "/Name 12";
  PSBaseParser parser = PSBaseParser::from_bytes(std::string_view(input));
  // Overwrites the caller's string after construction. A parser that only borrowed it would now
  // read a word made of "x" in place of the name.
  input.assign(input.size(), 'x');
  EXPECT_TRUE(parser.data().is_shared());
  auto first = parser.next_token();
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ((*first)->token, Lit("Name"));
}

}  // namespace
}  // namespace kordune
