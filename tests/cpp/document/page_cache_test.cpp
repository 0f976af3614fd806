/*
 * Checks the page cache first as a bare container, then through a document, then under several
 * threads. The container test drives insert and get directly and reads the eviction order from
 * keys, which lists the least recently used key first. The document tests build small PDFs in
 * which the page at index i is object 3 + i, so an expected pageid follows from the index.
 */
#include "core/document/page_cache.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <thread>

#include "core/document/page_index.h"
#include "page_test_support.h"

namespace kordune {
namespace {

using page_testing::open_pdf;

TEST(PageCacheTest, EvictsTheLeastRecentlyUsed) {
  PageCache cache(2);
  auto page = [](std::uint32_t id) {
    auto p = std::make_shared<PDFPage>();
    p->pageid = id;
    return std::shared_ptr<const PDFPage>(p);
  };
  cache.insert(1, page(1));
  cache.insert(2, page(2));
  ASSERT_NE(cache.get(1), nullptr);  // 1 becomes the most recent
  cache.insert(3, page(3));          // evicts 2
  EXPECT_EQ(cache.keys(), (std::vector<std::size_t>{1, 3}));
  EXPECT_EQ(cache.get(2), nullptr);
  // The cache is full here, but key 1 is already in it, so 3 stays. The failed get(2) above did
  // not change the order either.
  cache.insert(1, page(10));  // replacing moves to the most recent end
  EXPECT_EQ(cache.keys(), (std::vector<std::size_t>{3, 1}));
  EXPECT_EQ(cache.get(1)->pageid, 10u);

  // Capacity 0 turns caching off: an insert leaves nothing behind.
  PageCache off(0);
  off.insert(1, page(1));
  EXPECT_EQ(off.get(1), nullptr);
  EXPECT_EQ(off.size(), 0u);
}

std::string many_pages(std::size_t count) {
  testing::PdfBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < count; ++i) kids += fmt::format("{} 0 R ", 3 + i);
  builder.object(2, fmt::format("<< /Type /Pages /Kids [{}] /Count {} /MediaBox [0 0 1 1] >>",
                                kids, count));
  for (std::size_t i = 0; i < count; ++i) {
    builder.object(static_cast<std::uint32_t>(3 + i), "<< /Type /Page >>");
  }
  return builder.build("/Root 1 0 R");
}

TEST(PageCacheTest, DocumentKeepsSixtyFourPages) {
  // One page more than fits, so reading every page must evict exactly one.
  const std::string pdf = many_pages(kPageCacheCapacity + 1);
  {
    auto doc = open_pdf(pdf);
    ASSERT_TRUE(doc);
    auto first = doc->get_page_cached(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)->pageid, 3u);
    EXPECT_EQ(*doc->get_page_cached(0), *first);  // the same shared page
    // These 64 further pages push out page 0, the oldest entry, while `first` still owns its page.
    for (std::size_t i = 1; i <= kPageCacheCapacity; ++i) ASSERT_TRUE(doc->get_page_cached(i));
    EXPECT_EQ(doc->get_cached_page(0), nullptr);
    EXPECT_NE(doc->get_cached_page(1), nullptr);
    EXPECT_EQ((*first)->pageid, 3u);  // still valid after eviction
  }
  {
    // Asking for page 0 again before page 64 keeps it; page 1 goes instead.
    auto doc = open_pdf(pdf, 0);  // the page cache does not follow the object-cache switch
    ASSERT_TRUE(doc);
    for (std::size_t i = 0; i < kPageCacheCapacity; ++i) ASSERT_TRUE(doc->get_page_cached(i));
    ASSERT_TRUE(doc->get_page_cached(0));
    ASSERT_TRUE(doc->get_page_cached(kPageCacheCapacity));
    EXPECT_EQ(doc->get_cached_page(1), nullptr);
    EXPECT_NE(doc->get_cached_page(0), nullptr);
  }
}

TEST(PageCacheTest, ConcurrentCallersShareOneIndexAndGetUsablePages) {
  auto doc = open_pdf(many_pages(8));
  ASSERT_TRUE(doc);
  constexpr int kThreads = 8;
  std::vector<const PageIndex*> indexes(kThreads);
  std::vector<std::shared_ptr<const PDFPage>> pages(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread writes only its own slot of vectors sized beforehand, so the writes need no
      // lock. A failed read leaves a null pointer for the checks after the join.
      indexes[t] = &doc->page_index();
      if (auto page = doc->get_page_cached(5)) pages[t] = *page;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(indexes[t], indexes[0]);
    ASSERT_NE(pages[t], nullptr);
    EXPECT_EQ(pages[t]->pageid, 8u);
    EXPECT_EQ(pages[t]->mediabox, (Rect{0, 0, 1, 1}));
  }
}

}  // namespace
}  // namespace kordune
