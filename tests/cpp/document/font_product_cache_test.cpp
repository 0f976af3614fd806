// The document's cache of font products: built once per key, least recently used entries evicted
// by bytes, nothing kept at capacity 0 or for products marked not cacheable, nothing left behind
// by a failed build, one build for concurrent first requests, and in a forked child, a build
// the parent had under way is done again rather than waited for.
#include "core/document/font_product_cache.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kordune {
namespace {

using Kind = FontProductCache::Kind;

// A builder of an int product of the given bytes, counting its calls.
FontProductCache::Builder int_product(int value, std::size_t bytes, int& calls,
                                      bool cacheable = true) {
  return [value, bytes, &calls, cacheable] {
    ++calls;
    return FontProductCache::Product{std::make_shared<const int>(value), bytes, cacheable};
  };
}

int value_of(const std::shared_ptr<const void>& product) {
  return product ? *std::static_pointer_cast<const int>(product) : -1;
}

TEST(FontProductCacheTest, BuildsEachKeyOnceAndKeysKindsApart) {
  FontProductCache cache(1 << 20);
  int calls = 0;
  auto first = cache.get_or_build(Kind::ToUnicode, 7, int_product(1, 100, calls));
  auto second = cache.get_or_build(Kind::ToUnicode, 7, int_product(2, 100, calls));
  EXPECT_EQ(first, second);
  EXPECT_EQ(value_of(second), 1);
  // The same object number under another kind is another product.
  EXPECT_EQ(value_of(cache.get_or_build(Kind::TrueTypeCMap, 7, int_product(3, 100, calls))), 3);
  EXPECT_EQ(calls, 2);
  // A source that gives nothing is remembered too.
  auto none = [&calls] {
    ++calls;
    return FontProductCache::Product{};
  };
  EXPECT_EQ(cache.get_or_build(Kind::Font, 9, none), nullptr);
  EXPECT_EQ(cache.get_or_build(Kind::Font, 9, none), nullptr);
  EXPECT_EQ(calls, 3);
  const FontProductCache::Stats stats = cache.stats();
  EXPECT_EQ(stats.builds[static_cast<std::size_t>(Kind::ToUnicode)], 1u);
  EXPECT_EQ(stats.hits[static_cast<std::size_t>(Kind::ToUnicode)], 1u);
  EXPECT_EQ(stats.hits[static_cast<std::size_t>(Kind::Font)], 1u);
  EXPECT_EQ(stats.entries, 3u);
}

TEST(FontProductCacheTest, LeastRecentlyUsedLeaveOnceTheBytesPassTheCapacity) {
  // Room for two products of 1000 bytes with their entry overhead, not three.
  FontProductCache cache(2500);
  int calls = 0;
  cache.get_or_build(Kind::ToUnicode, 1, int_product(1, 1000, calls));
  cache.get_or_build(Kind::ToUnicode, 2, int_product(2, 1000, calls));
  cache.get_or_build(Kind::ToUnicode, 1, int_product(1, 1000, calls));  // 1 now most recent
  cache.get_or_build(Kind::ToUnicode, 3, int_product(3, 1000, calls));  // evicts 2
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(cache.stats().evictions, 1u);
  cache.get_or_build(Kind::ToUnicode, 1, int_product(1, 1000, calls));
  cache.get_or_build(Kind::ToUnicode, 3, int_product(3, 1000, calls));
  EXPECT_EQ(calls, 3);
  cache.get_or_build(Kind::ToUnicode, 2, int_product(2, 1000, calls));
  EXPECT_EQ(calls, 4);
  EXPECT_LE(cache.stats().bytes, 2500u);
  // A product larger than the whole capacity is handed out but not kept.
  EXPECT_EQ(value_of(cache.get_or_build(Kind::Font, 5, int_product(5, 1 << 20, calls))), 5);
  cache.get_or_build(Kind::Font, 5, int_product(5, 1 << 20, calls));
  EXPECT_EQ(calls, 6);
}

TEST(FontProductCacheTest, NothingKeptWhenOffNotCacheableOrFailed) {
  int calls = 0;
  FontProductCache off(0);
  off.get_or_build(Kind::ToUnicode, 1, int_product(1, 10, calls));
  off.get_or_build(Kind::ToUnicode, 1, int_product(1, 10, calls));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(off.stats().builds[static_cast<std::size_t>(Kind::ToUnicode)], 2u);
  EXPECT_EQ(off.stats().entries, 0u);

  FontProductCache cache(1 << 20);
  calls = 0;
  EXPECT_EQ(value_of(cache.get_or_build(Kind::Font, 1, int_product(1, 10, calls, false))), 1);
  EXPECT_EQ(value_of(cache.get_or_build(Kind::Font, 1, int_product(2, 10, calls))), 2);
  EXPECT_EQ(calls, 2);

  auto failing = []() -> FontProductCache::Product { throw std::runtime_error("no memory"); };
  EXPECT_THROW(cache.get_or_build(Kind::ToUnicode, 4, failing), std::runtime_error);
  EXPECT_EQ(value_of(cache.get_or_build(Kind::ToUnicode, 4, int_product(4, 10, calls))), 4);
}

// Threads asking for one key at once: one builds, the others wait for its product. The builder
// waits until every other thread has asked, so the requests really overlap.
TEST(FontProductCacheTest, ConcurrentFirstRequestsBuildOnce) {
  constexpr int kThreads = 8;
  FontProductCache cache(1 << 20);
  std::atomic<int> builds{0};
  std::atomic<int> asked{0};
  std::vector<std::shared_ptr<const void>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      asked.fetch_add(1);
      got[t] = cache.get_or_build(Kind::ToUnicode, 42, [&] {
        ++builds;
        while (asked.load() < kThreads) std::this_thread::yield();
        return FontProductCache::Product{std::make_shared<const int>(42), 4};
      });
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(builds.load(), 1);
  for (const auto& product : got) EXPECT_EQ(product, got.front());
  EXPECT_EQ(value_of(got.front()), 42);
}

// A thread of the parent is building a product (parked in its builder) when the process forks:
// in the child, where that thread does not exist, asking for the product builds it there. The
// child ends itself after a few seconds should it wait instead, which fails the test.
TEST(FontProductCacheTest, ChildBuildsWhatAParentThreadWasBuilding) {
  FontProductCache cache(1 << 20);
  std::promise<void> building;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::thread builder([&] {
    cache.get_or_build(Kind::Font, 9, [&] {
      building.set_value();
      released.wait();
      return FontProductCache::Product{std::make_shared<const int>(1), 4};
    });
  });
  building.get_future().wait();
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    alarm(10);
    int calls = 0;
    const int got = value_of(cache.get_or_build(Kind::Font, 9, int_product(2, 4, calls)));
    // Asked again: the child's own product, now built.
    const int again = value_of(cache.get_or_build(Kind::Font, 9, int_product(3, 4, calls)));
    _exit(got == 2 && again == 2 && calls == 1 ? 0 : 1);
  }
  release.set_value();
  builder.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent keeps its own thread's product.
  int calls = 0;
  EXPECT_EQ(value_of(cache.get_or_build(Kind::Font, 9, int_product(4, 4, calls))), 1);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kordune
