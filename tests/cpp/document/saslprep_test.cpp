#include "core/document/saslprep.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kordune {
namespace {

struct Prepared {
  std::string_view input;
  std::string_view output;
};

TEST(SaslPrepTest, MapsAndNormalises) {
  const Prepared cases[] = {
      {"", ""},
      {"user", "user"},
      {"USER", "USER"},
      {"I\u00ADX", "IX"},          // U+00AD is mapped to nothing
      {"\u00AD\u034F\uFE0F", ""},  // nothing but table B.1
      {"a\u200Bb", "ab"},          // in B.1 and C.1.2: removed, not made a space
      {"a\u00A0b", "a b"},         // non-ASCII space becomes SPACE
      {"x\u3000y", "x y"},
      {"\u00AA", "a"},   // NFKC
      {"\u2168", "IX"},  // ROMAN NUMERAL NINE
      {"e\u0301", "\u00E9"},
      {"\u05D0\u05D1", "\u05D0\u05D1"},    // right-to-left throughout
      {"\u05D01\u05D1", "\u05D01\u05D1"},  // a digit is neither L nor RandAL
      {"\u0627\u0031\u0628", "\u0627\u0031\u0628"},
  };
  for (const auto& c : cases) {
    auto r = saslprep(c.input, true);
    ASSERT_TRUE(r.has_value()) << c.input << ": " << r.error().message();
    EXPECT_EQ(*r, c.output) << c.input;
  }
}

struct Refused {
  std::string_view input;
  std::string_view message;
};

TEST(SaslPrepTest, RefusesProhibitedAndMixedDirectionText) {
  constexpr std::string_view kProhibited = "SASLprep: failed prohibited character check";
  constexpr std::string_view kBidi = "SASLprep: failed bidirectional check";
  const Refused cases[] = {
      {"\u0007", kProhibited},         // C.2.1
      {"a\u2028b", kProhibited},       // C.2.2, not mapped
      {"\uE000", kProhibited},         // C.3
      {"\uFFFE", kProhibited},         // C.4 (NFKC leaves it)
      {"\uFFFD", kProhibited},         // C.6
      {"a\u200Eb", kProhibited},       // C.8
      {"\U000E0001", kProhibited},     // C.9
      {"\xFF\xFE", kProhibited},       // not UTF-8: U+FFFD
      {"a\u05D0", kProhibited},        // RandAL after a left-to-right start
      {"\u05D0a\u05D0", kProhibited},  // left-to-right inside right-to-left text
      {"\u05D01", kBidi},              // starts RandAL, ends with a digit
      {"\u05D0a", kBidi},
      {"\u0627\u0031", kBidi},
      {"\u05D0\u0007a", kBidi},  // the end check comes before the scan
  };
  for (const auto& c : cases) {
    auto r = saslprep(c.input, false);
    ASSERT_FALSE(r.has_value()) << c.input;
    EXPECT_EQ(r.error().kind(), PdfError::Kind::SaslPrepError);
    EXPECT_EQ(r.error().message(), c.message) << c.input;
  }
}

TEST(SaslPrepTest, UnassignedCodePointsOnlyWhenAsked) {
  // U+0221 and U+0870 were unassigned in Unicode 3.2 and have no compatibility decomposition.
  for (std::string_view text : {"\u0221", "x\u0870"}) {
    auto allowed = saslprep(text, false);
    ASSERT_TRUE(allowed.has_value()) << text;
    EXPECT_EQ(*allowed, text);
    auto refused = saslprep(text, true);
    ASSERT_FALSE(refused.has_value()) << text;
    EXPECT_EQ(refused.error().text(), "failed prohibited character check");
  }
}

TEST(SaslPrepTest, TableD1Membership) {
  const std::pair<char32_t, bool> cases[] = {
      {U'\u05D0', true}, {U'\u0627', true}, {U'\u05BE', true},  {U'\uFB1D', true},
      {U'A', false},     {U'0', false},     {U'\u0300', false}, {U'\u05B0', false},
  };
  for (const auto& [c, member] : cases)
    EXPECT_EQ(in_table_d1(c), member) << std::hex << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace kordune
