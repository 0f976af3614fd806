/*
 * Checks that malformed UTF-8 becomes U+FFFD and is reported as invalid, and that Latin-1 text
 * converts to UTF-8.
 */
#include "core/font/detail/unicode_text.h"

#include <gtest/gtest.h>

namespace kordune::font_detail {
namespace {

TEST(UnicodeTextTest, LossyUtf8) {
  struct Case {
    std::string bytes;
    std::string text;
    bool valid;
  };
  // The "\xFF" literal ends before "b" because a hex escape would take that letter as another
  // digit.
  const Case cases[] = {
      {"Adobe", "Adobe", true},
      {"Caf\xC3\xA9", "Caf\u00E9", true},
      {"\xF0\x9F\x98\x80", "\U0001F600", true},
      {"a\xFF"
       "b",
       "a\uFFFD"
       "b",
       false},
      {"\xE0\xA0", "\uFFFD", false},                  // cut short: one replacement
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", false},  // an encoded surrogate
      {"\xC0\xAF", "\uFFFD\uFFFD", false},            // overlong
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  }
  // The single byte E9 becomes the two bytes C3 A9.
  EXPECT_EQ(utf8_from_latin1("Caf\xE9"), "Caf\u00E9");
}

}  // namespace
}  // namespace kordune::font_detail
