// PageFeed: pages enumerated only as far as the positions asked for, handed out once each, in
// any order of asking; the end and the error of the enumeration; an exception of the iterator
// ending it.
#include "core/api/page_feed.h"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <string>
#include <vector>

namespace kordune {
namespace {

// Items 0 .. count-1; those in `errors` fail; the one numbered `throws` throws std::bad_alloc.
// `pulled` counts the items asked for.
PageSource source(std::size_t count, std::vector<std::size_t> errors, std::size_t* pulled,
                  std::optional<std::size_t> throws = std::nullopt) {
  return [=, next = std::size_t{0}]() mutable -> std::optional<Result<PDFPage>> {
    if (next == count) return std::nullopt;
    const std::size_t number = next++;
    ++*pulled;
    if (throws == number) throw std::bad_alloc();
    for (std::size_t e : errors) {
      if (e == number) return Result<PDFPage>(fail(PdfError::syntax_error("page is broken")));
    }
    PDFPage page;
    page.pageid = static_cast<std::uint32_t>(100 + number);
    return Result<PDFPage>(std::move(page));
  };
}

PageFeed feed_of(PageSource pages) {
  return PageFeed(SelectedPageIterator(std::move(pages), ExtractOptions()));
}

TEST(PageFeedTest, EnumeratesOnlyAsFarAsAsked) {
  std::size_t pulled = 0;
  PageFeed feed = feed_of(source(100, {}, &pulled));
  EXPECT_EQ(pulled, 0u);
  feed.prefetch(2);
  EXPECT_EQ(pulled, 2u);
  // Out of turn: position 4 enumerates up to it, and the pages before it wait for their turn.
  std::optional<SelectedPage> fourth = feed.take(4);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->index, 4u);
  EXPECT_EQ(fourth->page.pageid, 104u);
  EXPECT_EQ(pulled, 5u);
  for (std::size_t position : {1, 0, 3, 2}) {
    std::optional<SelectedPage> page = feed.take(position);
    ASSERT_TRUE(page) << position;
    EXPECT_EQ(page->index, position);
  }
  EXPECT_EQ(pulled, 5u);
  EXPECT_FALSE(feed.take(4).has_value());  // handed out once
  EXPECT_FALSE(feed.ended());
  EXPECT_EQ(feed.enumerated(), 5u);
}

TEST(PageFeedTest, EndAndErrorOfTheEnumeration) {
  std::size_t pulled = 0;
  PageFeed complete = feed_of(source(3, {}, &pulled));
  EXPECT_FALSE(complete.take(3).has_value());
  EXPECT_TRUE(complete.ended());
  EXPECT_EQ(complete.enumerated(), 3u);
  EXPECT_FALSE(complete.error().has_value());
  EXPECT_EQ(complete.take(2)->index, 2u);  // the pages before the end stay

  PageFeed broken = feed_of(source(10, {3}, &pulled));
  EXPECT_FALSE(broken.take(5).has_value());
  ASSERT_TRUE(broken.error().has_value());
  EXPECT_EQ(broken.error()->message(), "PDF syntax error: page is broken");
  EXPECT_EQ(broken.enumerated(), 3u);
  EXPECT_EQ(broken.take(1)->index, 1u);
}

TEST(PageFeedTest, DrainFindsALaterError) {
  std::size_t pulled = 0;
  PageFeed feed = feed_of(source(50, {40}, &pulled));
  ASSERT_TRUE(feed.take(0));
  feed.prefetch(3);
  feed.drain();
  EXPECT_EQ(pulled, 41u);
  ASSERT_TRUE(feed.error().has_value());
  // Pages that waited before the drain are still there for their workers.
  EXPECT_EQ(feed.take(2)->index, 2u);
}

TEST(PageFeedTest, AnExceptionEndsTheEnumeration) {
  std::size_t pulled = 0;
  PageFeed feed = feed_of(source(10, {}, &pulled, 2));
  EXPECT_THROW(feed.take(2), std::bad_alloc);
  EXPECT_TRUE(feed.ended());
  EXPECT_FALSE(feed.take(3).has_value());
  EXPECT_EQ(feed.take(1)->index, 1u);
}

}  // namespace
}  // namespace kordune
