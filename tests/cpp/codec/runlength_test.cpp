#include "core/codec/runlength.h"

#include <gtest/gtest.h>

#include <string>

namespace kordune {
namespace {

struct Case {
  std::vector<std::uint8_t> input;
  std::string expected;
};

TEST(RunLengthTest, DecodesLiteralAndRepeatRuns) {
  const Case cases[] = {
      {{0x02, 'A', 'B', 'C', 0xFE, 'D', 0x80}, "ABCDDD"},
      {{0x05, 'A', 'B'}, ""},            // short literal run: its length byte is skipped...
      {{0x03, 0x00, 'Z', 0x80}, "Z"},    // ...and the next byte is read as a length again
      {{0xFF}, ""},                      // repeat run with no byte to repeat
      {{0x00, 'A'}, "A"},                // no end marker needed
      {{0x81, 'x'}, std::string(128, 'x')},
      {{0x80, 0x00, 'A'}, ""},           // end marker first
      {{}, ""},
  };
  for (const Case& c : cases) {
    auto r = rldecode(c.input);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::string(r->begin(), r->end()), c.expected);
  }
}

TEST(RunLengthTest, OutputStopsAtTheCap) {
  std::vector<std::uint8_t> bomb;
  for (int i = 0; i < 1000; ++i) bomb.insert(bomb.end(), {0x81, 'x'});
  auto r = rldecode(bomb, 1000);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 1000u);
  EXPECT_EQ(std::string(r->begin(), r->end()), std::string(1000, 'x'));
}

}  // namespace
}  // namespace kordune
