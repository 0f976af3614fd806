// Recovery after bad tokens: reading resumes one byte after the start of the token that failed.
// Random content over small alphabets is checked against a plain reference reader that
// re-reads everything after each failure, and pathological content must still end quickly.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content_test_util.h"

namespace kordune {
namespace {

using content_test::escape_bytes;
using content_test::parse;
using Texts = std::vector<std::string>;

// The reference reader's view of one token: its text, where reading goes on, and whether it is
// an operator. `ok` false: the token starting at `start` failed.
struct RefToken {
  bool ok = true;
  std::string text;
  std::size_t end = 0;
  bool is_operator = false;
};

// Reads `s` as the parser must: operands held until an operator, a failed token restarts one
// byte after its start, a token without progress steps one byte.
template <class ReadToken>
Texts reference_parse(const std::string& s, ReadToken read_token) {
  Texts out, operands;
  std::size_t pos = 0, lex = 0;
  for (;;) {
    std::size_t i = lex;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) break;
    const RefToken t = read_token(s, i);
    if (!t.ok) {
      pos = std::max(pos, i + 1);
      lex = std::min(pos, s.size());
      continue;
    }
    const std::size_t old = pos;
    pos = t.end;
    if (pos <= old && old < s.size()) pos = old + 1;
    lex = pos;
    const std::string positioned = fmt::format("{}@{}", t.text, i);
    if (t.is_operator) {
      out.insert(out.end(), operands.begin(), operands.end());
      out.push_back(positioned);
      operands.clear();
    } else {
      operands.push_back(positioned);
    }
  }
  out.insert(out.end(), operands.begin(), operands.end());
  return out;
}

// Literal strings over ( ) \ a and space.
RefToken read_string_alphabet(const std::string& s, std::size_t i) {
  if (s[i] == ')') return {true, "op:", i, true};
  if (s[i] != '(') {
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '(' && s[j] != ')') ++j;
    return {true, "op:" + escape_bytes(s.substr(i, j - i)), j, true};
  }
  std::string bytes;
  int depth = 1;
  for (std::size_t j = i + 1; j < s.size(); ++j) {
    const char c = s[j];
    if (c == '\\') {
      if (++j == s.size()) break;
      bytes.push_back(s[j]);
    } else if (c == '(') {
      ++depth;
      bytes.push_back(c);
    } else if (c == ')') {
      if (--depth == 0) return {true, "(" + escape_bytes(bytes) + ")", j + 1, false};
      bytes.push_back(c);
    } else {
      bytes.push_back(c);
    }
  }
  return {false, {}, 0, false};
}

// Signed integers over 0 1 9 + - and space.
RefToken read_int_alphabet(const std::string& s, std::size_t i) {
  auto is_digit = [&](std::size_t k) { return k < s.size() && s[k] >= '0' && s[k] <= '9'; };
  const bool sign = s[i] == '+' || s[i] == '-';
  if (sign && !is_digit(i + 1)) {
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    return {true, "op:" + s.substr(i, j - i), j, true};
  }
  std::size_t j = i + (sign ? 1 : 0);
  const std::size_t first = j;
  while (is_digit(j)) ++j;
  std::string digits = s.substr(first, j - first);
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  const bool negative = s[i] == '-';
  const std::string limit = negative ? "9223372036854775808" : "9223372036854775807";
  if (digits.size() > limit.size() || (digits.size() == limit.size() && digits > limit)) {
    return {false, {}, 0, false};
  }
  std::string text = digits.empty() ? "0" : (negative ? "-" : "") + digits;
  return {true, text, j, false};
}

// The parser's tokens as "text@position".
Texts parse_with_positions(std::vector<std::string_view> parts) {
  Texts out;
  for (const auto& t : content_test::parse_positioned(std::move(parts))) {
    out.push_back(fmt::format("{}@{}", t.text, t.pos));
  }
  return out;
}

// Splits `s` into one to three streams at random places.
std::vector<std::string_view> random_split(const std::string& s, std::mt19937& rng) {
  std::vector<std::size_t> cuts;
  const int n = static_cast<int>(rng() % 3);
  for (int k = 0; k < n; ++k) cuts.push_back(rng() % (s.size() + 1));
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    parts.push_back(std::string_view(s).substr(from, cut - from));
    from = cut;
  }
  parts.push_back(std::string_view(s).substr(from));
  return parts;
}

TEST(ContentRecoveryTest, UnterminatedStringsMatchTheReference) {
  std::mt19937 rng(20240508);
  const char alphabet[] = {'(', '(', ')', '\\', 'a', ' '};
  for (int round = 0; round < 4000; ++round) {
    std::string s(rng() % 40 + 1, ' ');
    for (char& c : s) c = alphabet[rng() % sizeof(alphabet)];
    ASSERT_EQ(parse_with_positions(random_split(s, rng)), reference_parse(s, read_string_alphabet))
        << escape_bytes(s);
  }
}

TEST(ContentRecoveryTest, OverlongIntegersMatchTheReference) {
  std::mt19937 rng(777);
  const char digits[] = {'0', '0', '1', '9', '9'};
  for (int round = 0; round < 4000; ++round) {
    std::string s;
    while (s.size() < 60) {
      switch (rng() % 4) {
        case 0: s.push_back(rng() % 2 ? '-' : '+'); break;
        case 1: s.push_back(' '); break;
        default:
          for (std::size_t n = rng() % 28 + 1; n > 0; --n) s.push_back(digits[rng() % 5]);
      }
    }
    ASSERT_EQ(parse_with_positions(random_split(s, rng)), reference_parse(s, read_int_alphabet)) << s;
  }
}

// Inputs that fail over and over; each finishes in time linear in its size, so a regression
// to re-reading after every failure shows up as a test that does not finish.
TEST(ContentRecoveryTest, RepeatedFailuresOnLargeInput) {
  const std::size_t n = 200000;
  EXPECT_EQ(parse(std::string(n, '(')), Texts{});
  std::string escaped_openers = "(";
  for (std::size_t i = 0; i < n / 2; ++i) escaped_openers += "\\(";
  const Texts backslashes = parse(escaped_openers);
  EXPECT_EQ(backslashes, Texts(n / 2, "op:\\x5C"));
  EXPECT_EQ(parse("-" + std::string(n, '9') + " Tz"), (Texts{std::string(18, '9'), "op:Tz"}));
  EXPECT_EQ(parse(std::string(n, '1') + "0000000000000000000"), Texts{"0"});
  EXPECT_EQ(parse("(" + std::string(n, 'x') + " <" + std::string(n, '4')),
            (Texts{"op:" + std::string(n, 'x'), std::string(19, '4')}));
}

}  // namespace
}  // namespace kordune
