/*
 * Pins down how loosely typed PDF values become plain numbers, and which ones are refused with an
 * empty optional instead of a default. The scalar cases come first: integers, then floats from
 * text, then floats from the other object kinds. The later cases build on them, since a group of
 * components or a rectangle list yields a value only if each component it uses converts. Expected
 * results are compared exactly, with no tolerance, so rounding is part of what is tested.
 */
#include "core/model/cast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kordune {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

PDFObject str(const char* text) { return PDFObject::string(text); }

TEST(CastTest, SafeIntTakesOnlyIntegers) {
  EXPECT_EQ(safe_int(PDFObject(std::int64_t{-7})), -7);
  EXPECT_EQ(safe_int(PDFObject(std::numeric_limits<std::int64_t>::min())),
            std::numeric_limits<std::int64_t>::min());
  // No coercion is accepted: a real with a whole value, a boolean and a string of digits are all
  // refused, as is an array holding one integer.
  for (const PDFObject& o : {PDFObject(1.0), PDFObject(true), str("5"), PDFObject::name("5"),
                             PDFObject(), PDFObject(PDFObject::Array{PDFObject(1)})}) {
    EXPECT_FALSE(safe_int(o).has_value()) << o.type_name();
  }
}

struct FloatCase {
  const char* text;
  std::optional<double> value;  // nullopt: refused
};

// String literals: the whole text must be a decimal literal, and an infinite value is refused.
TEST(CastTest, SafeFloatOfStrings) {
  const FloatCase cases[] = {
      {"2.5", 2.5},
      {"1e3", 1000.0},
      {"+.5", 0.5},
      {"-7.", -7.0},
      {"1E-2", 0.01},
      {"0.1", 0.1},  // correctly rounded: the same double as the literal 0.1
      {"-0", -0.0},
      {"00012", 12.0},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"1e-400", 0.0},  // too small for a float: zero, not refused
      {"-1e-400", -0.0},
      {"0e99999999999999999999", 0.0},
      {"4.9e-324", 4.9406564584124654e-324},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,5", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"e5", std::nullopt},
      {"1.2.3", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
      {"++1", std::nullopt},
      {"inf", std::nullopt},
      {"-Infinity", std::nullopt},
      {"INF", std::nullopt},
      {"1e400", std::nullopt},
      {"1.8e308", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
      {"\xff", std::nullopt},
      {"1\xc3\xa9", std::nullopt},
  };
  for (const FloatCase& c : cases) {
    std::optional<double> got = safe_float(str(c.text));
    // Fatal on purpose: once both sides agree on having a value, testing c.value alone makes it
    // valid to dereference got.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (c.value) {
      EXPECT_EQ(*got, *c.value) << c.text;
      // -0.0 == 0.0 is true, so the equality above cannot tell them apart; the sign bit is what
      // checks "-0" and "-1e-400".
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << c.text;
    }
  }
}

TEST(CastTest, SafeFloatOfNaNTextIsNaN) {
  // NaN never equals itself, so these texts cannot go in the table above, which compares with
  // EXPECT_EQ. The sign of the result is left unchecked.
  for (const char* text : {"nan", "NaN", "-nan", "+NAN"}) {
    std::optional<double> got = safe_float(str(text));
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_TRUE(std::isnan(*got)) << text;
  }
}

TEST(CastTest, SafeFloatOfOtherKinds) {
  EXPECT_EQ(safe_float(PDFObject(3)), 3.0);
  // The shift binds before the or, giving 2^53 + 1 = 9007199254740993. A double cannot hold that;
  // it lies halfway between ...992 and ...994 and rounds to the even one, ...992. Large integers
  // therefore lose precision but are not refused.
  EXPECT_EQ(safe_float(PDFObject(std::int64_t{1} << 53 | 1)), 9007199254740992.0);
  EXPECT_EQ(safe_float(PDFObject(-kInf)), -kInf);  // a Real keeps its infinity
  EXPECT_TRUE(std::isnan(*safe_float(PDFObject(std::nan("")))));
  // A name is refused even when its characters spell a number, unlike a string, and a reference is
  // refused too.
  for (const PDFObject& o : {PDFObject(), PDFObject(true), PDFObject::name("1"),
                             PDFObject(PDFObject::Array{PDFObject(1)}), PDFObject(Dict()),
                             PDFObject(PDFObjRef{1, 0})}) {
    EXPECT_FALSE(safe_float(o).has_value()) << o.type_name();
  }
}

TEST(CastTest, GroupsNeedEveryComponent) {
  EXPECT_EQ(safe_rgb(PDFObject(1), str("0.5"), PDFObject(0.0)),
            (std::array<double, 3>{1.0, 0.5, 0.0}));
  EXPECT_FALSE(safe_rgb(PDFObject(1), PDFObject(), PDFObject(0)).has_value());
  // Integers, reals and numeric strings may be mixed within one group.
  EXPECT_EQ(safe_cmyk(PDFObject(0), PDFObject(0.25), str("1e-1"), PDFObject(1)),
            (std::array<double, 4>{0.0, 0.25, 0.1, 1.0}));
  EXPECT_FALSE(safe_cmyk(PDFObject(0), PDFObject(0), PDFObject(0), str("inf")).has_value());
  EXPECT_EQ(safe_rect(PDFObject(0), PDFObject(0), PDFObject(612), PDFObject(792)),
            (std::array<double, 4>{0, 0, 612, 792}));
  EXPECT_EQ(safe_float_triple(PDFObject(1), PDFObject(2), PDFObject(3)),
            (std::array<double, 3>{1, 2, 3}));
  EXPECT_FALSE(
      safe_float_quadruple(PDFObject::name("1"), PDFObject(2), PDFObject(3), PDFObject(4)));
  EXPECT_EQ(safe_matrix(PDFObject(1), PDFObject(0), PDFObject(0), PDFObject(1), PDFObject(0),
                        PDFObject(0)),
            (std::array<double, 6>{1, 0, 0, 1, 0, 0}));
  // The bad component comes last, so stopping the check early would let this matrix through.
  EXPECT_FALSE(safe_matrix(PDFObject(1), PDFObject(0), PDFObject(0), PDFObject(1), PDFObject(0),
                           PDFObject(true))
                   .has_value());
}

TEST(CastTest, SafeRectListTakesTheFirstFourItems) {
  auto array = [](std::vector<PDFObject> items) { return PDFObject(PDFObject::Array(items)); };
  EXPECT_EQ(safe_rect_list(array({PDFObject(0), PDFObject(0), PDFObject(612), PDFObject(792),
                                  PDFObject(5)})),
            (std::array<double, 4>{0, 0, 612, 792}));
  // The fifth item is a name, which would be refused as a component, so success here shows that
  // items after the fourth are not converted.
  EXPECT_EQ(safe_rect_list(array({str("1"), PDFObject(2.5), PDFObject(3), PDFObject(4),
                                  PDFObject::name("ignored")})),
            (std::array<double, 4>{1, 2.5, 3, 4}));
  EXPECT_FALSE(safe_rect_list(array({PDFObject(0), PDFObject(0), PDFObject(612)})));
  EXPECT_FALSE(safe_rect_list(
      array({PDFObject(0), PDFObject(0), PDFObject::name("612"), PDFObject(792)})));
  EXPECT_FALSE(safe_rect_list(PDFObject(Dict())));
  // Four numbers inside one string are not split up; the argument must be an array.
  EXPECT_FALSE(safe_rect_list(str("0 0 612 792")));
}

}  // namespace
}  // namespace kordune
