#include "core/layout/types/color_components.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kordune {
namespace {

// Lists held inline (up to four values) and on the heap keep their values through copies and
// moves; a moved-from list is empty.
TEST(ColorComponentsTest, CopiesAndMovesKeepTheValues) {
  const std::vector<std::vector<double>> cases = {
      {}, {0.5}, {1, 0, 0}, {0, 0.25, 0.5, 1}, {0.1, 0.2, 0.3, 0.4, 0.5}, std::vector<double>(32, 7)};
  for (const std::vector<double>& values : cases) {
    SCOPED_TRACE(values.size());
    const ColorComponents made(values.begin(), values.end());
    ASSERT_EQ(made.size(), values.size());
    EXPECT_EQ(std::vector<double>(made.begin(), made.end()), values);

    ColorComponents copy = made;
    EXPECT_EQ(copy, made);
    copy = ColorComponents{9, 9, 9, 9, 9, 9};  // a heap list replaced by any other
    copy = made;
    EXPECT_EQ(copy, made);

    ColorComponents moved = std::move(copy);
    EXPECT_EQ(moved, made);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move)
    ColorComponents target{1};
    target = std::move(moved);
    EXPECT_EQ(target, made);
  }
}

TEST(ColorComponentsTest, EqualityComparesEveryValue) {
  EXPECT_EQ((ColorComponents{1, 2}), (ColorComponents{1, 2}));
  EXPECT_NE((ColorComponents{1, 2}), (ColorComponents{1, 3}));
  EXPECT_NE((ColorComponents{1, 2}), (ColorComponents{1, 2, 0}));
  EXPECT_NE((ColorComponents{1, 2, 3, 4, 5}), (ColorComponents{1, 2, 3, 4, 6}));
  EXPECT_EQ(ColorComponents{}, ColorComponents());
}

}  // namespace
}  // namespace kordune
