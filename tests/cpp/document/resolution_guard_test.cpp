#include "core/document/resolution_guard.h"

#include <gtest/gtest.h>

#include <thread>

namespace kordune {
namespace {

TEST(ResolutionGuardTest, RefusesCyclesPerDocumentAndThread) {
  int doc_a = 0;
  int doc_b = 0;
  {
    auto outer = ResolutionGuard::enter(&doc_a, 5, 8);
    ASSERT_TRUE(outer.has_value());
    auto again = ResolutionGuard::enter(&doc_a, 5, 8);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(), "PDF syntax error: circular reference detected for obj 5");
    // The same number in another document is another object.
    EXPECT_TRUE(ResolutionGuard::enter(&doc_b, 5, 8).has_value());
    // Another thread resolves the same object freely.
    bool other_thread_ok = false;
    std::thread([&] { other_thread_ok = ResolutionGuard::enter(&doc_a, 5, 8).has_value(); }).join();
    EXPECT_TRUE(other_thread_ok);
  }
  // Leaving the scope removed the entry.
  EXPECT_TRUE(ResolutionGuard::enter(&doc_a, 5, 8).has_value());
}

TEST(ResolutionGuardTest, BoundsTheNestingDepth) {
  int doc = 0;
  auto first = ResolutionGuard::enter(&doc, 1, 2);
  auto second = ResolutionGuard::enter(&doc, 2, 2);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  auto third = ResolutionGuard::enter(&doc, 3, 2);
  ASSERT_FALSE(third.has_value());
  EXPECT_EQ(third.error().kind(), PdfError::Kind::SyntaxError);
}

}  // namespace
}  // namespace kordune
