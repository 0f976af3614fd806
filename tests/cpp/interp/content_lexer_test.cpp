/*
 * Checks how content given as a list of segments is cut into tokens. Each case pairs its segments
 * with the expected tokens as text; lex runs the lexer to its end or first error, and check_cases
 * compares the two. In that text R marks a real and kw: a keyword, and the number after @ is the
 * token's start. Starts count over all segments, so a token may begin in one and end in another.
 */
#include "core/interp/content_lexer.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_test_util.h"

namespace kordune {
namespace {

using content_test::describe;
using content_test::parse;
using content_test::segments_of;

// The tokens of a lexer run up to its first error, which is rendered as "error@start: text".
std::vector<std::string> lex(std::vector<std::string_view> parts) {
  SegmentedContentLexer lexer(segments_of(std::move(parts)));
  std::vector<std::string> out;
  std::size_t start = 0;
  PSToken token;
  for (;;) {
    auto status = lexer.next_token(start, token);
    if (status == SegmentedContentLexer::Status::End) break;
    if (status == SegmentedContentLexer::Status::Error) {
      // An error is placed at the start of its token: "x (a\" reports 2, where the string opens,
      // not the end of input.
      out.push_back(fmt::format("error@{}: {}", lexer.error_start(), lexer.error().message()));
      break;
    }
    out.push_back(fmt::format("{}@{}", describe(token), start));
  }
  return out;
}

struct LexCase {
  std::vector<std::string_view> parts;
  std::vector<std::string> tokens;
};

void check_cases(const std::vector<LexCase>& cases) {
  for (const auto& c : cases) {
    // Joins the segments with bars, so that a failure shows where the input was cut.
    std::string where;
    for (auto part : c.parts) where += "|" + content_test::escape_bytes(part);
    EXPECT_EQ(lex(c.parts), c.tokens) << where;
  }
}

// A second point ends a number, so "1.2.3" gives 1.2 and then .3 at 3. There is no exponent form:
// "1e5" is the integer 1 followed by the keyword e5.
TEST(ContentLexerTest, Numbers) {
  check_cases({
      {{"0 42 -0 +17"}, {"0@0", "42@2", "0@5", "17@8"}},
      {{"-.5 +.5 5. .25 -12.75"}, {"R-0.5@0", "R0.5@4", "R5@8", "R0.25@11", "R-12.75@15"}},
      {{"1.2.3"}, {"R1.2@0", "R0.3@3"}},
      {{"1e5"}, {"1@0", "kw:e5@1"}},
      {{"9223372036854775807 -9223372036854775808"},
       {"9223372036854775807@0", "-9223372036854775808@20"}},
      {{"007"}, {"7@0"}},
      // Reals whose digits overflow 64 bits are read from their text.
      {{"0.1234567890123456789012"}, {"R0.12345678901234568@0"}},
      {{"-12345678901234567890.5"}, {"R-1.2345678901234567e+19@0"}},
      // Numbers run on across segment boundaries.
      {{"12", "34"}, {"1234@0"}},
      {{"-", "5"}, {"-5@0"}},
      {{"1", ".", "5"}, {"R1.5@0"}},
      {{"+", ".", "5 7"}, {"R0.5@0", "7@4"}},
  });
}

// A sign followed by a point is already taken as a number, so a missing digit is an error there.
// 9223372036854775808 is one above the largest 64-bit integer.
TEST(ContentLexerTest, NumberErrors) {
  check_cases({
      {{"-.x"}, {"error@0: invalid token at position 0: invalid number"}},
      {{"  +. 1"}, {"error@2: invalid token at position 2: invalid number"}},
      // Integers outside 64 bits fail as the object tokenizer fails them, instead of wrapping.
      {{"1 9223372036854775808"},
       {"1@0", "error@2: invalid token at position 2: invalid int: 9223372036854775808"}},
      {{"-9223372036854775809"},
       {"error@0: invalid token at position 0: invalid int: -9223372036854775809"}},
      {{"99999", "999999999999999999999"},
       {"error@0: invalid token at position 0: invalid int: 99999999999999999999999999"}},
  });
}

TEST(ContentLexerTest, SignsAndPointsOutsideNumbersAreKeywords) {
  check_cases({
      {{". - -x +"}, {"kw:.@0", "kw:-@2", "kw:-x@4", "kw:+@7"}},
      {{"-", "x"}, {"kw:-x@0"}},
  });
}

// Octal escapes take at most three digits and keep the low eight bits: \777 is 511, which gives
// FF, and \1014 is "A" and then "4". A backslash before a line end removes both, with CR LF as one
// line end even when a segment boundary splits it.
TEST(ContentLexerTest, Strings) {
  check_cases({
      {{"(a(b)c)"}, {"(a(b)c)@0"}},
      {{"(a\\)b) (x\\(y)"}, {"(a)b)@0", "(x(y)@7"}},
      {{"(\\101\\60\\7)"}, {"(A0\\x07)@0"}},
      {{"(\\777\\1014)"}, {"(\\xFFA4)@0"}},
      {{"(a\\\nb)"}, {"(ab)@0"}},
      {{"(a\\\r\nb)"}, {"(ab)@0"}},
      {{"(a\\\rb)"}, {"(ab)@0"}},
      {{"(a\nb\r\nc)"}, {"(a\\x0Ab\\x0D\\x0Ac)@0"}},
      {{"(\\n\\r\\t\\b\\f\\q\\\\)"}, {"(\\x0A\\x0D\\x09\\x08\\x0Cq\\x5C)@0"}},
      {{"()"}, {"()@0"}},
      {{"(Hel", "lo)"}, {"(Hello)@0"}},
      {{"(a\\", "101)"}, {"(aA)@0"}},
      {{"(a\\", "\r", "\nb)"}, {"(ab)@0"}},
      {{"(abc"}, {"error@0: unexpected end of input"}},
      {{"x (a\\"}, {"kw:x@0", "error@2: unexpected end of input"}},
  });
}

// An odd last digit is padded with zero, so 4 becomes 40, "@". A byte that is no hex digit ends
// the string and starts the next token.
TEST(ContentLexerTest, HexStrings) {
  check_cases({
      {{"<41 42 4>"}, {"(AB@)@0"}},
      {{"<4142>"}, {"(AB)@0"}},
      {{"<>"}, {"()@0"}},
      {{"<6a6B>"}, {"(jk)@0"}},
      {{"<41x"}, {"(A)@0", "kw:x@3"}},
      {{"<4", "1>"}, {"(A)@0"}},
      {{"<41"}, {"error@0: unexpected end of input"}},
  });
}

// A # without two hex digits after it is dropped and what follows stays: "A#4G" is A4G.
TEST(ContentLexerTest, Names) {
  check_cases({
      {{"/A#42"}, {"/AB@0"}},
      {{"/A#4G"}, {"/A4G@0"}},
      {{"/A#"}, {"/A@0"}},
      {{"/A#4", "2"}, {"/AB@0"}},
      {{"/Fo", "o/Bar"}, {"/Foo@0", "/Bar@4"}},
      {{"/ /A[/B"}, {"/@0", "/A@2", "kw:[@4", "/B@5"}},
      // Names are text: each sequence that is not UTF-8 (its longest prefix that could begin
      // a well-formed one, or one stray byte) becomes U+FFFD (EF BF BD); UTF-8 stays.
      {{"/F\xE9"}, {"/F\\xEF\\xBF\\xBD@0"}},
      {{"/#E9#00"}, {"/\\xEF\\xBF\\xBD\\x00@0"}},
      {{"/F#FF"}, {"/F\\xEF\\xBF\\xBD@0"}},
      {{"/A#E2#82B"}, {"/A\\xEF\\xBF\\xBDB@0"}},
      {{"/#C3", "#A9"}, {"/\\xC3\\xA9@0"}},
      {{"/#C0#AF"}, {"/\\xEF\\xBF\\xBD\\xEF\\xBF\\xBD@0"}},
  });
}

// A comment ends at CR or LF, not at a segment boundary.
TEST(ContentLexerTest, DelimitersAndComments) {
  check_cases({
      {{"<< >> [ ] { }"},
       {"kw:<<@0", "kw:>>@3", "kw:[@6", "kw:]@8", "kw:{@10", "kw:}@12"}},
      {{"> x"}, {"kw:>@0", "kw:x@2"}},
      {{"<", "<>", ">"}, {"kw:<<@0", "kw:>>@2"}},
      {{"% a comment\r\n42"}, {"42@13"}},
      {{"1 % ) ( \n2 %"}, {"1@0", "2@9"}},
      {{"% one", " line\r2"}, {"2@11"}},
      {{"true false truex null"}, {"true@0", "false@5", "kw:truex@11", "kw:null@17"}},
      {{"\x0b"}, {"kw:\\x0B@0"}},
  });
}

// A keyword ending exactly where a stream ends is finished there when it is a complete operator
// (or true/false before a number), except "d" before "0" or "1".
TEST(ContentLexerTest, KeywordsAtSegmentBoundaries) {
  // "B" is complete at its boundary, so "T" stands alone, while "T" is no operator and waits for
  // "j". "d" joins "0" or "1" because d0 and d1 are operators too. Inside one stream nothing is
  // split: "Q1" stays whole.
  check_cases({
      {{"Q", "0 g"}, {"kw:Q@0", "0@1", "kw:g@3"}},
      {{"ET", "BT"}, {"kw:ET@0", "kw:BT@2"}},
      {{"q", "BT"}, {"kw:q@0", "kw:BT@1"}},
      {{"B", "T"}, {"kw:B@0", "kw:T@1"}},
      {{"T", "j"}, {"kw:Tj@0"}},
      {{"E", "T", "BT"}, {"kw:ET@0", "kw:BT@2"}},
      {{"T", "", "j"}, {"kw:Tj@0"}},
      {{"d", "0"}, {"kw:d0@0"}},
      {{"d", "1 0"}, {"kw:d1@0", "0@3"}},
      {{"d", "2"}, {"kw:d@0", "2@1"}},
      {{"d", "x"}, {"kw:d@0", "kw:x@1"}},
      {{"true", "1"}, {"true@0", "1@4"}},
      {{"true", "x"}, {"kw:truex@0"}},
      {{"tr", "ue"}, {"true@0"}},
      {{"Foo", "7"}, {"kw:Foo7@0"}},
      {{"Tj", "-1"}, {"kw:Tj@0", "-1@2"}},
      {{"Tj", "/F1"}, {"kw:Tj@0", "/F1@2"}},
      {{"Tj/F1"}, {"kw:Tj@0", "/F1@2"}},
      {{"Q1"}, {"kw:Q1@0"}},
  });
}

TEST(ContentLexerTest, InlineDataWithMarkerAcrossSegments) {
  SegmentedContentLexer lexer(segments_of({"ab E", "I", " Q"}));
  auto data = lexer.read_inline_data("EI");
  // The space before the marker separates it from the data.
  EXPECT_EQ(std::string(data.begin(), data.end()), "ab");
  // The marker is bytes 3 and 4 and the space after it is byte 5, so reading goes on at "Q".
  EXPECT_EQ(lexer.tell(), 6u);
}

}  // namespace
}  // namespace kordune
