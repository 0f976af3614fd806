#include "core/interp/content_parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_test_util.h"
#include "core/parser/parser_limits.h"

namespace kordune {
namespace {

using content_test::parse;
using content_test::parse_positioned;
using content_test::Positioned;
using Texts = std::vector<std::string>;

TEST(ContentParserTest, OperandsArriveWithTheirOperator) {
  EXPECT_EQ(parse_positioned({"1 0 0 1 72 720 cm"}),
            (std::vector<Positioned>{{0, "1"}, {2, "0"}, {4, "0"}, {6, "1"}, {8, "72"},
                                     {11, "720"}, {15, "op:cm"}}));
  EXPECT_EQ(parse("q Q"), (Texts{"op:q", "op:Q"}));
  // Operands left over at the end are still delivered.
  EXPECT_EQ(parse("/F1 12 Tf 3 (x)"), (Texts{"/F1", "12", "op:Tf", "3", "(x)"}));
  EXPECT_EQ(parse(""), Texts{});
  EXPECT_EQ(parse("  % only a comment"), Texts{});
}

TEST(ContentParserTest, NextDropsThePosition) {
  PDFContentParser parser(content_test::streams_of({"7 w"}));
  auto first = parser.next();
  ASSERT_TRUE(first && first->operand_if());
  EXPECT_EQ(*first->operand_if()->int_if(), 7);
  auto second = parser.next();
  ASSERT_TRUE(second && second->keyword_if());
  EXPECT_TRUE(second->keyword_if()->is(KeywordId::Ww));
  EXPECT_FALSE(parser.next());
  EXPECT_FALSE(parser.next());
}

TEST(ContentParserTest, OffsetsCountAcrossStreams) {
  const auto tokens = parse_positioned({"", "BT /F1 12 Tf (Hel", "", "lo) Tj ET"});
  EXPECT_EQ(tokens, (std::vector<Positioned>{{0, "op:BT"}, {3, "/F1"}, {7, "12"}, {10, "op:Tf"},
                                             {13, "(Hello)"}, {21, "op:Tj"}, {24, "op:ET"}}));
}

TEST(ContentParserTest, Containers) {
  const std::pair<const char*, Texts> cases[] = {
      {"[1 [2 3] <</K 4>>] TJ", {"[1 [2 3] <</K 4>>]", "op:TJ"}},
      {"{1 2 add}", {"[1 2 kw:add]"}},
      {"<</A 1 /B>>", {"<</A 1>>"}},
      {"<<1 /A 2 /A 3>>", {"<</A 3>>"}},
      {"<</A /B /C>>", {"<</A /B>>"}},
      {"<</P <</Q [true]>> >>", {"<</P <</Q [true]>>>>"}},
      // A container closed by the wrong bracket is dropped with its contents.
      {"[1 2>> 3 ] Tz", {"3", "op:Tz"}},
      {"<</A [1 2>> 3 >>", {"<</A 3>>"}},
      // Unbalanced closers are ignored; unfinished containers are dropped at the end.
      {"] >> } 4", {"4"}},
      {"5 [1 2", {"5"}},
      {"[ BT ]", {"[kw:BT]"}},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(parse(content), expected) << content;
  EXPECT_EQ(parse_positioned({"1 [2] 3"}),
            (std::vector<Positioned>{{0, "1"}, {2, "[2]"}, {6, "3"}}));
}

TEST(ContentParserTest, ContainersNestedTooDeeplyAreDropped) {
  const std::size_t depth = kMaxNestingDepth + 100;
  const std::string content =
      std::string(depth, '[') + "1" + std::string(depth, ']') + " 7 w";
  auto tokens = parse(content);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0], std::string(kMaxNestingDepth, '[') + std::string(kMaxNestingDepth, ']'));
  EXPECT_EQ(tokens[1], "7");
  EXPECT_EQ(tokens[2], "op:w");
  // Far deeper input, never closed, ends without exhausting anything.
  EXPECT_EQ(parse(std::string(200000, '[') + " 2"), Texts{});
}

TEST(ContentParserTest, EmptyKeywordAtStrayParenthesis) {
  EXPECT_EQ(parse("1 2 ) 3"), (Texts{"1", "2", "op:", "op:", "3"}));
  EXPECT_EQ(parse("1 2) 3"), (Texts{"1", "2", "op:", "3"}));
}

TEST(ContentParserTest, InlineImages) {
  const std::pair<std::vector<std::string_view>, Texts> cases[] = {
      {{"BI /W 2 /H 1 /F /AHx /D [1 0] ID 0A1B EI Q"},
       {"BI<</D [1 0] /F /AHx /H 1 /W 2>>{0A1B}", "op:Q"}},
      // "EI" followed by anything but whitespace is data.
      {{"BI ID xEIy EI Q"}, {"BI<<>>{xEIy}", "op:Q"}},
      // Only the one byte before "EI" separates it: line-end bytes before it are data.
      {{"BI ID xyz\r\nEI Q"}, {"BI<<>>{xyz\\x0D}", "op:Q"}},
      {{"BI ID xyz\r\n\r\nEI"}, {"BI<<>>{xyz\\x0D\\x0A\\x0D}"}},
      {{"BI ID xyzEI"}, {"BI<<>>{xyz}"}},
      // Only one whitespace byte follows "ID": further ones are image data.
      {{std::string_view("BI /W 4 ID \x00 \x00" "a EI", 18)},
       {"BI<</W 4>>{\\x00 \\x00a}"}},
      {{"BI /F /A85 ID abc~> EI Q"}, {"BI<</F /A85>>{abc}", "op:Q"}},
      {{"BI /Filter /ASCII85Decode ID aEI b~>\nEI Q"}, {"BI<</Filter /ASCII85Decode>>{aEI b}", "op:Q"}},
      {{"BI /F [/A85 /Fl] ID a b~>\rEI"}, {"BI<</F [/A85 /Fl]>>{a b}"}},
      {{"BI /F [/Fl /A85] ID a~> EI Q"}, {"BI<</F [/Fl /A85]>>{a~>}", "op:Q"}},
      // Without a marker the data run to the end.
      {{"BI /W 1 ID abc \n"}, {"BI<</W 1>>{abc \\x0A}"}},
      // The marker and the byte after it may lie in later streams.
      {{"BI ID ab E", "I", " Q"}, {"BI<<>>{ab}", "op:Q"}},
      // Operands before BI are discarded; keywords inside the dictionary are values.
      {{"5 6 BI /CS /RGB /X foo /Y ID z EI"}, {"BI<</CS /RGB /X kw:foo>>{z}"}},
      {{"1 ID 2 EI 3 Tj"}, {"1", "op:ID", "2", "3", "op:Tj"}},
  };
  for (const auto& [parts, expected] : cases) {
    EXPECT_EQ(content_test::parse_streams(parts), expected) << content_test::escape_bytes(parts[0]);
  }
  EXPECT_EQ(parse_positioned({"q BI /W 1 ID x EI Q"}),
            (std::vector<Positioned>{{0, "op:q"}, {10, "BI<</W 1>>{x}"}, {18, "op:Q"}}));
  // An image inside an open array is handed out at once; the array follows when it closes.
  EXPECT_EQ(parse_positioned({"[1 BI /W 1 ID x EI 2] Tz"}),
            (std::vector<Positioned>{{11, "BI<<>>{x}"}, {0, "[1 /W 1 2]"}, {22, "op:Tz"}}));
}

// After a token fails, reading resumes one byte after where that token began.
TEST(ContentParserTest, RecoveryResumesAfterTheStartOfTheFailedToken) {
  const std::pair<const char*, Texts> cases[] = {
      // A failed string after a comment does not bring the commented-out operator back.
      {"1 % q\n(abc", {"1", "op:abc"}},
      {"(a (b) c", {"op:a", "(b)", "op:c"}},
      {"((x \\(y) z", {"(x (y)", "op:z"}},
      {"5 <41 42", {"5", "41", "42"}},
      {"<41 42 Tj", {"(AB)", "op:Tj"}},
      {"-.x 5 w", {"op:.x", "5", "op:w"}},
      // An integer too large for 64 bits: its digits are read again from the next byte on.
      {"9223372036854775808 Tz", {"223372036854775808", "op:Tz"}},
      {"-99999999999999999999 Tz", {"999999999999999999", "op:Tz"}},
      {"100000000000000000000000 Tz", {"0", "op:Tz"}},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(parse(content), expected) << content;
}

}  // namespace
}  // namespace kordune

namespace kordune {
namespace {

// Held operands and container items are bounded, so a stream of numbers without an operator,
// or an endless array, cannot take memory many times its own size.
TEST(ContentParserTest, LongRunsWithoutAnOperatorAreBounded) {
  std::string run;
  for (int i = 0; i < 70000; ++i) run += "1 ";
  run += "9 8 7 6 re";
  std::vector<std::string> tokens = content_test::parse(run);
  ASSERT_GE(tokens.size(), 5u);
  EXPECT_LE(tokens.size(), (std::size_t{1} << 16) + 1);
  // The operands right before the operator are the ones kept.
  EXPECT_EQ(std::vector<std::string>(tokens.end() - 5, tokens.end()),
            (std::vector<std::string>{"9", "8", "7", "6", "op:re"}));

  std::string array = "[";
  for (int i = 0; i < (1 << 20) + 10; ++i) array += "0 ";
  array += "] 5 TJ";
  PDFContentParser parser(content_test::streams_of({array}));
  auto first = parser.next();
  ASSERT_TRUE(first && first->operand_if() && first->operand_if()->array_if());
  EXPECT_EQ(first->operand_if()->array_if()->size(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace kordune
