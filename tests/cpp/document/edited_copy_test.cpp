// The record of a damaged copy's edits, on which the damage property relies to tell what a damage
// touched and where the original's bytes went.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "support/edited_copy.h"

namespace kordune::testing {
namespace {

TEST(EditedCopyTest, FindsEveryOriginalByteThroughEdits) {
  EditedCopy copy("0123456789");
  copy.insert(3, "ab", "insert");   // 012ab3456789
  copy.erase(7, 2, "erase");        // 012ab34789 (original 5 and 6 gone)
  copy.replace(0, 1, "XY", "swap");  // XY12ab34789
  EXPECT_EQ(copy.text(), "XY12ab34789");
  EXPECT_EQ(copy.to_copy(0), std::nullopt);
  EXPECT_EQ(copy.to_copy(1), 2u);
  EXPECT_EQ(copy.to_copy(3), 6u);
  EXPECT_EQ(copy.to_copy(5), std::nullopt);
  EXPECT_EQ(copy.to_copy(7), 8u);
  EXPECT_EQ(copy.to_copy(1, 0), 5u);  // the "b" the first edit inserted
  EXPECT_EQ(copy.source_of(4), std::make_pair(std::size_t{0}, std::size_t{0}));
  EXPECT_EQ(copy.source_of(7), std::make_pair(EditedCopy::kOriginal, std::size_t{4}));
  // Bytes put between two original bytes touch every range that holds both.
  EXPECT_TRUE(copy.touched(2, 4));
  EXPECT_FALSE(copy.touched(3, 5));  // "ab" went before 3
  EXPECT_FALSE(copy.touched(1, 3));  // and after 2
  EXPECT_TRUE(copy.touched(4, 6));   // 5 removed
  EXPECT_FALSE(copy.touched(7, 10));
  EXPECT_TRUE(copy.touched(0, 2));   // 0 replaced
  // The original range 1..8 stands at copy bytes 2..9, with "ab" among them.
  EXPECT_EQ(copy.span_in_copy(1, 8), std::make_pair(std::size_t{2}, std::size_t{9}));
  EXPECT_EQ(copy.span_in_copy(5, 7), std::nullopt);
  ASSERT_EQ(copy.edits().size(), 3u);
  EXPECT_EQ(copy.edits()[1].removed, "56");
  EXPECT_EQ(copy.edits()[2].inserted, "XY");
}

}  // namespace
}  // namespace kordune::testing
