// The debug rendering of marked-content property values.
#include "core/interp/stack_value.h"

#include <gtest/gtest.h>

namespace kordune {
namespace {

using V = PDFStackValue;

// A name renders as quoted text, while a string renders as the decimal values of its bytes, so
// bytes that are not text stay readable.
TEST(StackValueTest, EveryKindRendersWithItsVariantName) {
  V::Dict inner;
  inner.set("k", V::boolean(false));
  // The smallest integer is written as a subtraction because 9223372036854775808 does not fit a
  // signed 64-bit literal. The two-byte string passes its length, as a bare pointer would end at
  // the zero byte.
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
