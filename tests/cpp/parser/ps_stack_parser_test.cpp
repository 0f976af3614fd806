/*
 * Checks how tokens are grouped into whole values: arrays, braces and dictionaries come back as
 * one token at the position of their opener, while null, operators and unmatched closers leave no
 * value. A table of inputs is run to the end of the data or the first error, and both the values
 * and the message are compared. Two further tests go on calling after an error, once where it
 * repeats and once where reading resumes behind it.
 */
#include "core/parser/ps_stack_parser.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/parser/parser_limits.h"
#include "parser/token_helpers.h"

namespace kordune {
namespace {

using testing::Bool;
using testing::Int;
using testing::Lit;
using testing::Real;
using testing::Str;

PSToken ArrayOf(std::vector<PSToken> items) { return PSToken(PSToken::Array(std::move(items))); }
// Entries are set in the order given, and their tokens are moved out, which is why the vector
// comes by value.
PSToken DictOf(std::vector<std::pair<std::string, PSToken>> entries) {
  PSToken::Dict d;
  for (auto& [k, v] : entries) d.set(k, std::move(v));
  return PSToken(std::move(d));
}

// One input and what a full run over it gives; a value's position is the byte offset where it
// starts, so in "1 /N (s)" the string is expected at 5.
struct StackCase {
  std::string input;
  std::vector<PositionedToken> values;
  std::string error = {};  // display text ending the run, empty for the end of the data
};

TEST(PSStackParserTest, BuildsValues) {
  const std::vector<StackCase> cases = {
      {"[1 null 2]", {{0, ArrayOf({Int(1), Int(2)})}}},
      {"{ 1 add }", {{0, ArrayOf({Int(1)})}}},
      {"<< /A 1 /B >>", {{0, DictOf({{"A", Int(1)}})}}},
      {"<< 1 /A 2 /A 3 >>", {{0, DictOf({{"A", Int(3)}})}}},
      {"<< /A /B >>", {{0, DictOf({{"A", Lit("B")}})}}},
      {"<< /K [1 2] /D << /E (s) >> >>",
       {{0, DictOf({{"K", ArrayOf({Int(1), Int(2)})}, {"D", DictOf({{"E", Str("s")}})}})}}},
      {"] 5", {{2, Int(5)}}},
      {"1 /N (s) true 2.5", {{0, Int(1)}, {2, Lit("N")}, {5, Str("s")}, {9, Bool(true)}, {14, Real(2.5)}}},
      {"/A /B def", {{0, Lit("A")}, {3, Lit("B")}}},
      {"[1 [2] 3]", {{0, ArrayOf({Int(1), ArrayOf({Int(2)}), Int(3)})}}},
      {"[1 } 2] x", {{0, ArrayOf({Int(1), Int(2)})}}},
      {"7 [1 2", {{0, Int(7)}}},
      {"[ <41> ] (x", {{0, ArrayOf({Str("A")})}}, "unexpected end of input"},
      {"1 +. 2", {{0, Int(1)}}, "invalid token at position 2: invalid number"},
  };
  for (const StackCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    PSStackParser parser = PSStackParser::from_bytes(std::string_view(c.input));
    std::vector<PositionedToken> got;
    std::string error;
    // next_object() has three outcomes: an error, an empty optional at the end of the data, or a
    // value. The error is tested first because *next may be read only when there is a result.
    for (;;) {
      auto next = parser.next_object();
      if (!next) {
        error = next.error().message();
        break;
      }
      if (!*next) break;
      got.push_back(std::move(**next));
    }
    EXPECT_EQ(got, c.values);
    EXPECT_EQ(error, c.error);
  }
}

TEST(PSStackParserTest, ValuesBeforeAnErrorAreKept) {
  PSStackParser parser = PSStackParser::from_bytes(std::string_view("[1] [2 +.] 3"));
  auto first = parser.next_object();
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ((*first)->token, ArrayOf({Int(1)}));
  for (int i = 0; i < 2; ++i) {  // the tokenizer reports the same bad number again
    auto bad = parser.next_object();
    ASSERT_FALSE(bad.has_value());
    // Position 7 is the '+': "[1] " fills 0 to 3, the second '[' is at 4, the 2 at 5 and a blank
    // at 6.
    EXPECT_EQ(bad.error().message(), "invalid token at position 7: invalid number");
  }
}

TEST(PSStackParserTest, NestingIsBounded) {
  const std::size_t limit = kMaxNestingDepth;
  std::string ok = std::string(limit, '{') + std::string(limit, '}');
  PSStackParser fits = PSStackParser::from_bytes(std::string_view(ok));
  auto value = fits.next_object();
  ASSERT_TRUE(value.has_value() && value->has_value());
  EXPECT_EQ((*value)->pos, 0u);

  // Too deep: an error at the opener that goes too far; the value being built is given up and
  // what follows is read afresh.
  std::string deep = std::string(limit + 1, '[') + " 5";
  PSStackParser parser = PSStackParser::from_bytes(std::string_view(deep));
  auto error = parser.next_object();
  ASSERT_FALSE(error.has_value());
  // The openers fill offsets 0 to `limit`, so the one at `limit` is the first too many. The
  // message spells out 512, so changing kMaxNestingDepth means changing this text too.
  EXPECT_EQ(error.error(), PdfError::token_error(limit, "nesting deeper than 512 levels"));
  auto five = parser.next_object();
  ASSERT_TRUE(five.has_value() && five->has_value());
  // With 512 levels the brackets fill 0 to 512, the blank is at 513 and the 5 at 514, hence limit
  // + 2.
  EXPECT_EQ(**five, (PositionedToken{limit + 2, Int(5)}));
}

}  // namespace
}  // namespace kordune
