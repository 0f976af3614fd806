// The debug rendering of marked-content property values.
#include "core/interp/stack_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kordune {
namespace {

using V = PDFStackValue;

TEST(StackValueTest, RealRendersShortestWithAFractionOrAnExponent) {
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

TEST(StackValueTest, NameQuotesAndEscapes) {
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
  EXPECT_EQ(debug_quoted(std::string_view("a\0b", 3)), R"x("a\0b")x");
}

TEST(StackValueTest, EveryKindRendersWithItsVariantName) {
  V::Dict inner;
  inner.set("k", V::boolean(false));
  const std::pair<V, const char*> cases[] = {
      {V::integer(5), "Int(5)"},
      {V::integer(-9223372036854775807 - 1), "Int(-9223372036854775808)"},
      {V::real(1.0), "Real(1.0)"},
      {V::boolean(true), "Bool(true)"},
      {V::name("en"), R"x(Name("en"))x"},
      {V::string("Hi"), "String([72, 105])"},
      {V::string(std::string("\x00\xFF", 2)), "String([0, 255])"},
      {V::string(""), "String([])"},
      {V::array({V::integer(1), V::name("x")}), R"x(Array([Int(1), Name("x")]))x"},
      {V::array({}), "Array([])"},
      {V::dict(inner), R"x(Dict({"k": Bool(false)}))x"},
      {V::dict({}), "Dict({})"},
      {V::array({V::dict(inner), V::array({V::real(0.5)})}),
       R"x(Array([Dict({"k": Bool(false)}), Array([Real(0.5)])]))x"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(value.debug(), expected);
  }
}

}  // namespace
}  // namespace kordune
