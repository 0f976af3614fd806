// The ordered stream machinery with synthetic page jobs: order under random delays, errors,
// exceptions, dropping, the window that bounds the reorder buffer, and stopping every stream.
#include "core/api/ordered_stream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/api/stream_registry.h"

namespace kordune {
namespace {

using IntStream = OrderedStream<int>;

// `step` spreads the page indices so that they differ from the positions: iota_order(4, 3) gives
// 0, 3, 6, 9.
std::vector<std::size_t> iota_order(std::size_t n, std::size_t step = 1) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < n; ++i) order.push_back(i * step);
  return order;
}

// Waits (without a time limit that a slow machine could hit) until `done` holds.
template <class F>
void wait_until(F done) {
  // ASSERT_LT returns from this helper alone: after the two minutes the failure is recorded and
  // the calling test goes on with its next statement.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the condition never came true";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The registry is shared by the whole process, so a test that relies on live_count() has to start
// from zero, or a stream left by an earlier test would be counted.
void wait_for_all_streams_to_end() {
  wait_until([] { return StreamRegistry::instance().live_count() == 0; });
}

class OrderedStreamTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(OrderedStreamTest, OrderUnderRandomDelays) {
  const std::size_t threads = GetParam();
  const std::size_t n = 150;
  // The generator is seeded from the position, so a position asks for the same delay, 0 to 799
  // microseconds, in every run and on whichever worker takes it. The result is built from the
  // position, not from the page index.
  PositionJob<int> job = [](PageArena&, std::size_t position) -> Result<int> {
    std::mt19937 random(static_cast<unsigned>(position) * 7919u + 1u);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 800));
    return static_cast<int>(position) * 10;
  };
  auto stream = start_ordered_stream<int>(iota_order(n, 3), threads, job);
  ASSERT_TRUE(stream.has_value());
  for (std::size_t k = 0; k < n; ++k) {
    auto entry = stream->next();
    ASSERT_TRUE(entry.has_value()) << k;
    // The index comes from the order list and the value from the position: for k = 5 they are 15
    // and 50, so mixing up the two would show.
    EXPECT_EQ(entry->page_index, 3 * k);
    ASSERT_TRUE(entry->result.has_value());
    EXPECT_EQ(*entry->result, static_cast<int>(k) * 10);
    // The window bounds what waits ahead of the consumer.
    EXPECT_LE(stream->buffered(), kWindowPerWorker * threads);
  }
  // The second call checks that the end is lasting and that asking again neither blocks nor starts
  // over.
  EXPECT_FALSE(stream->next().has_value());
  EXPECT_FALSE(stream->next().has_value());
  EXPECT_FALSE(stream->failed());
}

INSTANTIATE_TEST_SUITE_P(Threads, OrderedStreamTest, ::testing::Values(1, 2, 3, 8));

TEST(OrderedStreamErrorTest, ErrorAtPositionOneOfThree) {
  // Page 2 finishes before page 0 and page 1 fails: page 0, the error, then the end.
  auto page2_done = std::make_shared<std::latch>(1);
  PositionJob<int> job = [page2_done](PageArena&, std::size_t position) -> Result<int> {
    if (position == 0) page2_done->wait();
    if (position == 1) return fail(PdfError::syntax_error("page one is broken"));
    if (position == 2) page2_done->count_down();
    return static_cast<int>(position);
  };
  // More than one worker is needed here: the one at position 0 blocks until position 2 is done, so
  // a single worker would never get to position 2.
  auto stream = start_ordered_stream<int>({0, 1, 2}, 3, job);
  ASSERT_TRUE(stream.has_value());
  auto first = stream->next();
  ASSERT_TRUE(first && first->result.has_value());
  EXPECT_EQ(first->page_index, 0u);
  auto second = stream->next();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->page_index, 1u);
  ASSERT_FALSE(second->result.has_value());
  EXPECT_EQ(second->result.error().message(), "PDF syntax error: page one is broken");
  EXPECT_TRUE(stream->failed());
  // The error is the last entry: page 2 is finished, but is not handed out after it.
  EXPECT_FALSE(stream->next().has_value());
  EXPECT_FALSE(stream->next().has_value());
}

TEST(OrderedStreamErrorTest, ExceptionsBecomeErrorsOfTheirPage) {
  struct Case {
    std::function<void()> raise;
    const char* message;
  };
  // Three kinds of throw: a standard exception, whose what() text is appended to the message;
  // std::bad_alloc, which has a message of its own; and a value that is no std::exception, which
  // leaves no text to append.
  const Case cases[] = {
      {[] { throw std::runtime_error("boom"); }, "decode error: page job failed: boom"},
      {[] { throw std::bad_alloc(); }, "decode error: out of memory while processing the page"},
      {[] { throw 42; }, "decode error: page job failed"},
  };
  for (const Case& c : cases) {
    PositionJob<int> job = [&c](PageArena& arena, std::size_t position) -> Result<int> {
      arena.reset();
      if (position == 1) c.raise();
      return static_cast<int>(position);
    };
    auto stream = start_ordered_stream<int>({0, 1, 2}, 3, job);
    ASSERT_TRUE(stream.has_value());
    auto first = stream->next();
    ASSERT_TRUE(first && first->result.has_value());
    auto second = stream->next();
    ASSERT_TRUE(second.has_value()) << "the stream ended without the failed page";
    EXPECT_EQ(second->page_index, 1u);
    ASSERT_FALSE(second->result.has_value());
    EXPECT_EQ(second->result.error().message(), c.message);
    EXPECT_FALSE(stream->next().has_value());
  }
}

TEST(OrderedStreamErrorTest, EmptyOrderEndsAtOnce) {
  // Streams of earlier tests in this process may still be ending.
  wait_for_all_streams_to_end();
  auto stream = start_ordered_stream<int>({}, 8, [](PageArena&, std::size_t) -> Result<int> {
    ADD_FAILURE() << "no position to work on";
    return 0;
  });
  ASSERT_TRUE(stream.has_value());
  EXPECT_EQ(StreamRegistry::instance().live_count(), 0u);  // never registered
  EXPECT_FALSE(stream->next().has_value());
  EXPECT_FALSE(stream->failed());
}

TEST(OrderedStreamLifetimeTest, DropMidStreamStopsTheWorkers) {
  wait_for_all_streams_to_end();
  auto computed = std::make_shared<std::atomic<std::size_t>>(0);
  auto keep_alive = std::make_shared<int>(7);  // stands for the document the jobs read
  // Expires once the last copy of the job is destroyed, which makes the release of what the
  // workers share visible without owning it.
  std::weak_ptr<int> watched = keep_alive;
  const std::size_t threads = 4;
  {
    PositionJob<int> job = [computed, keep_alive](PageArena&, std::size_t position) -> Result<int> {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ++*computed;
      return static_cast<int>(position) + *keep_alive;
    };
    // From here on the job and its copies hold the only references; with this one left, `watched`
    // could not expire.
    keep_alive.reset();
    auto stream = start_ordered_stream<int>(iota_order(1000), threads, std::move(job));
    ASSERT_TRUE(stream.has_value());
    auto first = stream->next();
    ASSERT_TRUE(first && first->result.has_value());
    EXPECT_EQ(*first->result, 7);
    EXPECT_FALSE(watched.expired());
  }
  // Dropped after one page: the workers stop on their own and release what they share.
  wait_for_all_streams_to_end();
  EXPECT_TRUE(watched.expired());
  // Nothing was started beyond the window past the one page taken.
  EXPECT_LE(computed->load(), 1 + kWindowPerWorker * threads);
}

TEST(OrderedStreamLifetimeTest, WindowHoldsWorkersBackBehindASlowPage) {
  const std::size_t threads = 4;
  const std::size_t window = kWindowPerWorker * threads;
  auto release_first = std::make_shared<std::promise<void>>();
  // A std::function needs a copyable callable, and std::future can only be moved, so the job
  // captures a shared_future.
  std::shared_future<void> released = release_first->get_future().share();
  auto done = std::make_shared<std::atomic<std::size_t>>(0);
  auto highest = std::make_shared<std::atomic<std::size_t>>(0);
  PositionJob<int> job = [=](PageArena&, std::size_t position) -> Result<int> {
    if (position == 0) released.wait();
    std::size_t seen = highest->load();
    // Raises `highest` to the maximum without a lock. A failed exchange reloads `seen`, so if this
    // worker is at 5 and another has meanwhile stored 6, the loop ends and 6 stays.
    while (position > seen && !highest->compare_exchange_weak(seen, position)) {
    }
    ++*done;
    return static_cast<int>(position);
  };
  auto stream = start_ordered_stream<int>(iota_order(100), threads, job);
  ASSERT_TRUE(stream.has_value());
  // While page 0 is held up, the other workers do the pages of the window and then wait.
  wait_until([&] { return stream->pipeline()->parked_workers() == threads - 1; });
  // Positions 1 to window - 1 are done; position 0 waits before it reaches the counter, hence one
  // less than the window.
  EXPECT_EQ(done->load(), window - 1);
  EXPECT_EQ(highest->load(), window - 1);
  // Has to come before the reading loop: next() delivers page 0 first and would otherwise wait for
  // it without end.
  release_first->set_value();
  for (int k = 0; k < 100; ++k) {
    auto entry = stream->next();
    ASSERT_TRUE(entry && entry->result.has_value());
    EXPECT_EQ(*entry->result, k);
    EXPECT_LE(stream->buffered(), window);
  }
  EXPECT_FALSE(stream->next().has_value());
}

TEST(OrderedStreamLifetimeTest, CancelAndJoinAllStopsHalfReadStreams) {
  wait_for_all_streams_to_end();
  auto keep_alive = std::make_shared<int>(1);
  std::weak_ptr<int> watched = keep_alive;
  PositionJob<int> job = [keep_alive](PageArena&, std::size_t position) -> Result<int> {
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    return static_cast<int>(position) * *keep_alive;
  };
  keep_alive.reset();
  auto a = start_ordered_stream<int>(iota_order(500), 3, job);
  auto b = start_ordered_stream<int>(iota_order(500), 2, job);
  // Both streams were given the job by copy, so this one has to go as well before `watched` can
  // expire.
  job = nullptr;
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->next().has_value());
  ASSERT_TRUE(b->next().has_value());

  EXPECT_GE(cancel_and_join_all_streams(), 2u);
  EXPECT_EQ(StreamRegistry::instance().live_count(), 0u);
  // Every worker has ended: nothing it read is still held.
  EXPECT_TRUE(watched.expired());

  // The stream hands out what was finished, then says that it was stopped: it never passes for
  // a complete document.
  for (IntStream* stream : {&*a, &*b}) {
    std::optional<IntStream::Entry> entry;
    // Starts at 1 for the page taken before the cancel. If three more finished pages follow, it
    // ends at 4, which is also the index of the first page not delivered, the one the error entry
    // must name.
    std::size_t count = 1;
    while ((entry = stream->next()) && entry->result.has_value()) ++count;
    ASSERT_TRUE(entry.has_value());
    EXPECT_LT(count, 500u);
    EXPECT_EQ(entry->page_index, count);
    EXPECT_EQ(entry->result.error().message(),
              "decode error: no result for page " + std::to_string(count) +
                  ": the stream was stopped");
    EXPECT_FALSE(stream->next().has_value());
  }
}

TEST(OrderedStreamLifetimeTest, ConsumerOnAnotherThread) {
  // The stream moves to the thread that reads it, as the asynchronous stream's forwarder does.
  auto stream = start_ordered_stream<int>(iota_order(64), 4, [](PageArena&, std::size_t p) {
    return Result<int>(static_cast<int>(p));
  });
  ASSERT_TRUE(stream.has_value());
  std::vector<int> seen;
  // The lambda owns the stream and is mutable because next() changes it. `seen` is shared by
  // reference without a lock, since the test's thread reads it only after join().
  std::thread consumer([&, s = std::move(*stream)]() mutable {
    while (auto entry = s.next()) seen.push_back(*entry->result);
  });
  consumer.join();
  ASSERT_EQ(seen.size(), 64u);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(seen[k], k);
}

}  // namespace
}  // namespace kordune
