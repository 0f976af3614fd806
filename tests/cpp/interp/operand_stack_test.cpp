// The operand takers and the bounded ring behind them.
#include "core/interp/operand_stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kordune {
namespace {

// These four build operands of one type each. Integers and reals stay distinct tokens, which
// matters to pop_int below.
PSToken i(std::int64_t v) { return PSToken(v); }
PSToken r(double v) { return PSToken(v); }
PSToken name(const char* n) { return PSToken::literal(n); }
PSToken str(const char* s) { return PSToken::string(s); }

TEST(OperandStackTest, PopNumberTakesTheTopWhateverItIs) {
  OperandStack s;
  s.push(i(1));
  s.push(str("x"));
  s.push(r(2.5));
  s.push(i(-7));
  EXPECT_EQ(s.pop_number(), -7.0);
  EXPECT_EQ(s.pop_number(), 2.5);
  EXPECT_EQ(s.pop_number(), std::nullopt);  // the string, discarded
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(s.pop_number(), 1.0);
  EXPECT_EQ(s.pop_number(), std::nullopt);  // empty
  EXPECT_TRUE(s.empty());
}

// Reals and integers out of range are handled differently: a real is cut toward zero and clamped
// to the 32-bit limits, with NaN giving 0, while an integer keeps its low 32 bits and may change
// sign. So 1e10 gives the maximum, but 4294967295 gives -1.
TEST(OperandStackTest, PopIntTruncatesSaturatesAndKeepsLowBits) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    PSToken operand;
    std::optional<std::int32_t> expected;
  };
  const Case cases[] = {
      {r(2.9), 2},          {r(-2.9), -2},
      {r(1e10), kMax},      {r(-1e10), kMin},
      {r(std::nan("")), 0}, {r(std::numeric_limits<double>::infinity()), kMax},
      {i(4294967298), 2},   // 2^32 + 2: the low 32 bits
      {i(4294967295), -1},  // 2^32 - 1
      {i(-5), -5},          {name("J"), std::nullopt},
  };
  for (const Case& c : cases) {
    OperandStack s;
    s.push(c.operand);
    EXPECT_EQ(s.pop_int(), c.expected);
    // The operand is used up even when it is a name and no integer comes back.
    EXPECT_TRUE(s.empty());
  }
}

TEST(OperandStackTest, PopNameAcceptsNamesAndKeywordsWithUtf8Text) {
  OperandStack s;
  // Pushed in reverse of the order in which they are popped below. A keyword serves as a name
  // whether known or not, provided its bytes are valid UTF-8; the lone FF byte fails that.
  s.push(PSToken(Keyword::unknown("\xC3\xA9t\xC3\xA9")));
  s.push(PSToken(Keyword::unknown("\xFF")));
  s.push(PSToken(KeywordId::Tj));
  s.push(str("not a name"));
  s.push(name("F1"));
  EXPECT_EQ(s.pop_name(), "F1");
  EXPECT_EQ(s.pop_name(), std::nullopt);
  EXPECT_EQ(s.pop_name(), "Tj");
  EXPECT_EQ(s.pop_name(), std::nullopt);  // invalid UTF-8
  EXPECT_EQ(s.pop_name(), "\xC3\xA9t\xC3\xA9");
}

TEST(OperandStackTest, PopStringAndPopArray) {
  OperandStack s;
  s.push(PSToken(PSToken::Array{i(3), name("x"), r(0.5), str("y")}));
  s.push(str("abc"));
  s.push(name("n"));
  EXPECT_EQ(s.pop_string(), std::nullopt);
  EXPECT_EQ(s.pop_string(), "abc");
  // Elements that are not numbers are skipped without spoiling the array, so four elements give
  // two values.
  EXPECT_EQ(s.pop_array(), (std::vector<double>{3.0, 0.5}));
  s.push(i(1));
  EXPECT_EQ(s.pop_array(), std::nullopt);
  EXPECT_TRUE(s.empty());
}

// Two kinds of failure leave different stacks. Too few operands is noticed before anything is
// removed, whereas a wrong type is noticed while popping, so the operands read up to then are
// gone.
TEST(OperandStackTest, PopPointNeedsTwoOperandsAndStopsAtTheFirstNonNumber) {
  OperandStack s;
  s.push(i(5));
  EXPECT_EQ(s.pop_point(), std::nullopt);
  EXPECT_EQ(s.size(), 1u);  // too few: nothing removed

  s.push(name("y"));
  EXPECT_EQ(s.pop_point(), std::nullopt);
  EXPECT_EQ(s.size(), 1u);  // y was removed, x was not read

  s.push(i(1));
  s.push(i(2));
  s.push(r(3.5));
  const auto p = s.pop_point();
  ASSERT_TRUE(p);
  // The top operand is y and the one below it is x, so points come out in the order they were
  // written.
  EXPECT_EQ(*p, (Point{2.0, 3.5}));
  EXPECT_EQ(s.size(), 2u);
}

TEST(OperandStackTest, PopMatrixTakesTheTopSix) {
  OperandStack s;
  for (int v = 1; v <= 7; ++v) s.push(i(v));
  // The top operand becomes the last matrix entry, and the surplus 1 at the bottom stays on the
  // stack.
  EXPECT_EQ(s.pop_matrix(), (Matrix{2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(s.size(), 1u);

  OperandStack few;
  for (int v = 1; v <= 5; ++v) few.push(i(v));
  EXPECT_EQ(few.pop_matrix(), std::nullopt);
  EXPECT_EQ(few.size(), 5u);

  OperandStack bad;
  for (int v = 1; v <= 6; ++v) bad.push(v == 4 ? name("d") : i(v));
  EXPECT_EQ(bad.pop_matrix(), std::nullopt);
  EXPECT_EQ(bad.size(), 3u);  // f, e and the name in place of d were removed
}

TEST(OperandStackTest, OverflowKeepsTheNewestOperandsAndCountsTheRest) {
  // 36 more than the ring can hold, so the values 1 to 36 are pushed out of it.
  const std::size_t total = kOperandStackCapacity + 36;
  OperandStack s;
  for (std::size_t v = 1; v <= total; ++v) s.push(i(static_cast<std::int64_t>(v)));
  EXPECT_EQ(s.size(), total);
  EXPECT_EQ(s.pop_point(), (Point{static_cast<double>(total - 1), static_cast<double>(total)}));

  const NumberRun run = s.numbers();
  EXPECT_EQ(run.count, total - 2);
  // These four had already left the ring, so their values must be kept apart from it. The count
  // likewise covers the whole stack, less the two operands popped above.
  EXPECT_EQ(run.first, (std::array<double, 4>{1, 2, 3, 4}));
}

// Shows that the summary of numbers is kept as operands are pushed, since by the end the ring
// holds nothing but strings.
TEST(OperandStackTest, WholeStackNumbersSeeDroppedOperands) {
  // One number under more non-numbers than the ring holds: still found, with its value.
  OperandStack s;
  s.push(r(0.25));
  for (std::size_t k = 0; k < kOperandStackCapacity + 10; ++k) s.push(str("junk"));
  NumberRun run = s.numbers();
  EXPECT_EQ(run.count, 1u);
  EXPECT_EQ(run.first[0], 0.25);
  EXPECT_EQ(s.peek(kOperandStackCapacity), nullptr);  // dropped operands cannot be read

  // Clearing must also forget the dropped operands and the numbers noted from them. If 0.25 were
  // still remembered, the count after pushing 9 would be 2.
  s.clear();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(s.numbers().count, 0u);
  s.push(i(9));
  EXPECT_EQ(s.numbers().count, 1u);
  EXPECT_EQ(s.pop_number(), 9.0);
}

}  // namespace
}  // namespace kordune
