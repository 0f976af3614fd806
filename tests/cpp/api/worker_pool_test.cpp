// Worker pools under the process's budget: every body runs, on as many threads as were granted,
// and a pool fails only when not even one thread starts.
#include "core/api/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <thread>

#include "core/api/ordered_collect.h"
#include "core/api/ordered_stream.h"

namespace kordune {
namespace {

struct Census {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  std::atomic<std::size_t> bodies{0};

  void note() {
    std::lock_guard lock(mutex);
    threads.insert(std::this_thread::get_id());
    ++bodies;
  }
};

TEST(WorkerPoolTest, EveryBodyRunsOnTheThreadsGranted) {
  WorkerBudget budget([] { return std::size_t{3}; });
  Census census;
  {
    auto pool = WorkerPool::start(8, [&] { census.note(); }, [] {}, budget);
    ASSERT_TRUE(pool.has_value());
    EXPECT_EQ(pool->size(), 3u);
    pool->join();
  }
  EXPECT_EQ(census.bodies.load(), 8u);
  EXPECT_LE(census.threads.size(), 3u);
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(WorkerPoolTest, AnExhaustedBudgetStillGrantsOneThread) {
  WorkerBudget budget([] { return std::size_t{2}; });
  ASSERT_EQ(budget.take(2), 2u);  // held by another call
  Census census;
  auto pool = WorkerPool::start(5, [&] { census.note(); }, [] {}, budget);
  ASSERT_TRUE(pool.has_value());
  EXPECT_EQ(pool->size(), 1u);
  pool->join();
  EXPECT_EQ(census.bodies.load(), 5u);
  EXPECT_EQ(census.threads.size(), 1u);
  EXPECT_EQ(budget.in_use(), 2u);
}

TEST(WorkerPoolTest, ThreadsHoldTheirShareUntilTheyEnd) {
  WorkerBudget budget([] { return std::size_t{8}; });
  std::latch release(1);
  std::latch running(3);
  auto pool = WorkerPool::start(
      3,
      [&] {
        running.count_down();
        release.wait();
      },
      [] {}, budget);
  ASSERT_TRUE(pool.has_value());
  running.wait();
  EXPECT_EQ(budget.in_use(), 3u);
  EXPECT_EQ(budget.take(8), 5u);  // what another call gets meanwhile
  budget.give_back(5);
  release.count_down();
  pool->join();
  // Joined: every body has returned; each thread gives its share back as it ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (budget.in_use() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(budget.in_use(), 0u);
}

TEST(WorkerPoolTest, FailsOnlyWhenNoThreadStarts) {
  WorkerBudget budget([] { return std::size_t{4}; });
  std::atomic<std::size_t> ran{0};
  std::size_t spawned = 0;
  std::vector<std::thread> threads;
  // The system refuses every thread after the first.
  const ThreadSpawner one_only = [&](std::function<void()> run) -> std::optional<std::string> {
    if (spawned++ > 0) return "Resource temporarily unavailable";
    threads.emplace_back(std::move(run));
    return std::nullopt;
  };
  auto started = start_pool_threads(6, [&] { ++ran; }, [] {}, budget, one_only);
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(*started, 1u);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ran.load(), 6u);
  EXPECT_EQ(budget.in_use(), 0u);

  const ThreadSpawner none = [](std::function<void()>) -> std::optional<std::string> {
    return "Resource temporarily unavailable";
  };
  auto failed = start_pool_threads(6, [&] { ++ran; }, [] {}, budget, none);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(),
            "decode error: could not start worker thread: Resource temporarily unavailable");
  EXPECT_EQ(ran.load(), 6u);
  EXPECT_EQ(budget.in_use(), 0u);
}

// The drivers' results do not depend on how many workers the budget grants.
TEST(WorkerPoolTest, DriversGiveTheSameResultsWithOneWorker) {
  const auto job = [](PageArena&, std::size_t position) -> Result<int> {
    return static_cast<int>(position * position);
  };
  auto all = collect_in_order<int>(40, 8, job);
  ASSERT_TRUE(all.has_value());
  // Every worker thread of the process taken by other calls: each run gets one.
  WorkerBudget& budget = WorkerBudget::process();
  const std::size_t held = budget.take(budget.limit());
  auto squeezed = collect_in_order<int>(40, 8, job);
  std::vector<std::size_t> order(40);
  std::iota(order.begin(), order.end(), std::size_t{0});
  auto stream = start_ordered_stream<int>(std::move(order), 8, job);
  ASSERT_TRUE(squeezed.has_value());
  ASSERT_TRUE(stream.has_value());
  EXPECT_EQ(*squeezed, *all);
  std::vector<int> streamed;
  while (auto entry = stream->next()) streamed.push_back(*entry->result);
  EXPECT_EQ(streamed, *all);
  budget.give_back(held);
}

}  // namespace
}  // namespace kordune
