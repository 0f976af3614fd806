#include "core/codec/ascii85.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kordune {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string text_of(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct Case {
  std::string_view input;
  std::string expected;
};

TEST(Ascii85Test, DecodesGroupsAndPartialGroups) {
  const Case cases[] = {
      {"87cUR", "Hell"},
      {"87cURDZ", "Hello"},
      {"<~87cURDZ~>", "Hello"},
      {"87c UR\n\tD\x01Z", "Hello"},                   // whitespace and control bytes dropped
      {"87cURvwxy{DZ\x80\xff", "Hello"},               // bytes outside the alphabet dropped
      {"z", std::string(4, '\0')},                     // z stands for five "!"
      {"!!z", std::string(5, '\0')},                   // z inside a group counts as five "!"
      {"uuuuu", std::string("\x08\x78\x0e\xc4", 4)},   // 85^5 - 1 wraps modulo 2^32
      {"8", ""},                                       // a single final character gives nothing
      {"~87cUR", ""},                                  // the data ends at its first tilde
      {"87cUR~DZ", "Hell"},
      {"", ""},
      // The 16-byte fast path and the slow path must agree across a block boundary.
      {"87cURD]j7BEbo7~>", "Hello world"},
      {"87cURD]j7BEbo9Ae=*p=ASc1$+EqaECh*", std::string("Hello world\x87\xd4\x9a\xb9Hello world")},
      {"87cURD]j7B Ebo9Ae=*p=ASc1$+E qaECh*", std::string("Hello world\x87\xd4\x9a\xb9Hello world")},
  };
  for (const Case& c : cases) {
    auto r = ascii85decode(bytes_of(c.input));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(text_of(*r), c.expected) << c.input;
  }
}

TEST(Ascii85Test, OutputStopsAtTheCap) {
  std::string zeros(1000, 'z');
  auto r = ascii85decode(bytes_of(zeros), 10);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 10u);
}

TEST(AsciiHexTest, DecodesDigitPairs) {
  const Case cases[] = {
      {"48 65 6C 6C 6F>", "Hello"},
      {"ABC", "\xab\xc0"},
      {"4g1", "\x41"},                          // "g" is skipped like whitespace
      {"7", "\x70"},
      {"41>42", "A"},                           // ">" ends the data
      {"48656c6c6f20776f726c642121212121", "Hello world!!!!!"},  // one fast-path block
      {"4865 6c6c6f20776f726c642121212121", "Hello world!!!!!"},
      {"0", std::string(1, '\0')},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto r = asciihexdecode(bytes_of(c.input));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(text_of(*r), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace kordune
