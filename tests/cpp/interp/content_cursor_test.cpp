/*
 * Checks a cursor that reads a list of byte segments as one run with a single position. Short
 * segment lists are walked byte by byte, or jumped into at chosen positions, and the answers must
 * be those of the joined bytes. Empty segments may not show in counts or positions.
 */
#include "core/interp/segmented_cursor.h"

#include <string>

#include <gtest/gtest.h>

#include "content_test_util.h"

namespace kordune {
namespace {

using content_test::segments_of;

// Reads every byte one at a time, recording (position, byte).
std::string walk(SegmentedCursor cursor) {
  std::string out;
  while (auto b = cursor.peek()) {
    out += fmt::format("{}{}", cursor.tell(), static_cast<char>(*b));
    cursor.advance_one();
  }
  // The part after the bar shows where the cursor stopped, which must equal the total length.
  return out + fmt::format("|{}", cursor.tell());
}

TEST(ContentCursorTest, EmptyStreamsAreDroppedAndPositionsAreGlobal) {
  SegmentedCursor cursor(segments_of({"", "ab", "", "", "c", "de", ""}));
  EXPECT_EQ(cursor.segment_count(), 3u);
  EXPECT_EQ(cursor.total_len(), 5u);
  EXPECT_EQ(walk(cursor), "0a1b2c3d4e|5");
  SegmentedCursor none(segments_of({"", ""}));
  EXPECT_TRUE(none.at_end());
  EXPECT_EQ(none.tell(), 0u);
  EXPECT_FALSE(none.peek_at(0));
}

TEST(ContentCursorTest, SetPosPeekAdvanceAndMatch) {
  SegmentedCursor cursor(segments_of({"ab", "c", "def"}));
  struct Case {
    std::size_t pos;
    int peek_at_2;  // -1: none
    bool matches_cde;
  } cases[] = {
      {0, 'c', false}, {1, 'd', false}, {2, 'e', true}, {3, 'f', false},
      {4, -1, false},  {5, -1, false},  {6, -1, false}, {99, -1, false},
  };
  for (const auto& c : cases) {
    cursor.set_pos(c.pos);
    // Positions past the end are held at 6, the length of "abcdef", so 99 gives 6.
    EXPECT_EQ(cursor.tell(), std::min<std::size_t>(c.pos, 6)) << c.pos;
    EXPECT_EQ(cursor.at_end(), c.pos >= 6) << c.pos;
    auto ahead = cursor.peek_at(2);
    EXPECT_EQ(ahead ? int(*ahead) : -1, c.peek_at_2) << c.pos;
    EXPECT_EQ(cursor.match_bytes("cde"), c.matches_cde) << c.pos;
  }
  cursor.set_pos(1);
  cursor.advance(3);
  // From 1, three bytes lead through "c" into the third segment.
  EXPECT_EQ(cursor.tell(), 4u);
  EXPECT_EQ(cursor.peek(), std::uint8_t{'e'});
  cursor.advance(10);
  EXPECT_TRUE(cursor.at_end());
  EXPECT_EQ(cursor.tell(), 6u);
  cursor.set_pos(0);
  EXPECT_TRUE(cursor.match_bytes("abcdef"));
  // One byte more than the content holds must fail, though the first six agree.
  EXPECT_FALSE(cursor.match_bytes("abcdefg"));
}

}  // namespace
}  // namespace kordune
