// The debug text of numbers and strings shared by every representation.
#include "core/utils/debug_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace kordune {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Positional form holds from 0.0001 up to just below 1e16, and an exponent takes over outside:
// 9999999999999998.0 against 1e16. A whole number gets ".0" only in positional form, and zero
// keeps its sign.
TEST(DebugFormatTest, DebugRealIsShortestWithAFractionOrAnExponent) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},
      {0.25, "0.25"},
      {-3.5, "-3.5"},
      {0.1, "0.1"},
      {1e-5, "1e-5"},
      {0.0001, "0.0001"},
      {-2.5e-7, "-2.5e-7"},
      {1.5e16, "1.5e16"},
      {1e16, "1e16"},
      {9999999999999998.0, "9999999999999998.0"},
      {123456.789, "123456.789"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(debug_real(value), expected);
  }
}

TEST(DebugFormatTest, QuotedTextEscapesWhatIsNotPrintable) {
  const std::pair<const char*, const char*> cases[] = {
      {"en", R"x("en")x"},
      {"a\"b\\c", R"x("a\"b\\c")x"},
      {"t\tr\rn\n", R"x("t\tr\rn\n")x"},
      {"it's", R"x("it's")x"},
      {"x\x01y\x7F", R"x("x\u{1}y\u{7f}")x"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},   // printable: kept as UTF-8
      {"e\xCC\x81", R"x("e\u{301}")x"},     // a combining mark extends the grapheme
      {"\xC2\xA0", R"x("\u{a0}")x"},        // no-break space is a separator
      {"\xE2\x80\x8B", R"x("\u{200b}")x"},  // format character
      {"\xFF", "\"\xC3\xBF\""},             // invalid UTF-8: the byte's own character
      {"", R"x("")x"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(debug_quoted(text), expected) << text;
  }
  // The explicit length carries the null character in, where a plain C string would end after the
  // a.
  EXPECT_EQ(debug_quoted(std::string_view("a\0b", 3)), R"x("a\0b")x");
}

TEST(DebugFormatTest, PlainRealIsShortestAndPositional) {
  const std::pair<double, const char*> cases[] = {
      {0.5, "0.5"},
      {2.0, "2"},
      {0.1, "0.1"},
      {-0.0, "-0"},
      {1e20, "100000000000000000000"},
      {1e-5, "0.00001"},
      {1.5e-5, "0.000015"},
      {-3.25, "-3.25"},
      {std::nan(""), "NaN"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(plain_real(value), expected) << expected;
  }
  // The extremes still fit: every digit of the largest double, and the smallest subnormal.
  EXPECT_EQ(plain_real(std::numeric_limits<double>::max()).size(), 309u);
  const std::string tiny = plain_real(5e-324);
  EXPECT_EQ(tiny.substr(0, 4), "0.00");
  EXPECT_EQ(tiny.back(), '5');
  // Two characters for "0.", then 323 zeros and the final 5 make 326.
  EXPECT_EQ(tiny.size(), 326u);
}

TEST(DebugFormatTest, TupleJoinsDebugReals) {
  const std::array<double, 4> box{0.0, 0.0, 612.0, 792.0};
  EXPECT_EQ(debug_real_tuple(box), "(0.0, 0.0, 612.0, 792.0)");
  const std::array<double, 2> point{1e-5, -kInf};
  EXPECT_EQ(debug_real_tuple(point), "(1e-5, -inf)");
  // Empty braces make an empty sequence, which still gets its parentheses.
  EXPECT_EQ(debug_real_tuple({}), "()");
}

}  // namespace
}  // namespace kordune
