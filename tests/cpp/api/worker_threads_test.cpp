// The process's worker threads: a task runs at once, on an idle thread when there is one.
#include "core/api/worker_threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <thread>
#include <vector>

namespace kordune {
namespace {

using namespace std::chrono_literals;

// Polls once a millisecond for up to two minutes. A fatal ASSERT returns only from this helper, so
// after a timeout the calling test goes on with its remaining checks.
template <class F>
void wait_until(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the condition never came true";
    std::this_thread::sleep_for(1ms);
  }
}

// An empty optional from run means the task was accepted. Blocking on the future keeps the promise
// alive until the task has set it.
std::thread::id thread_of(WorkerThreads& threads) {
  std::promise<std::thread::id> id;
  EXPECT_FALSE(threads.run([&] { id.set_value(std::this_thread::get_id()); }).has_value());
  return id.get_future().get();
}

TEST(WorkerThreadsTest, AnIdleThreadTakesTheNextTask) {
  WorkerThreads threads([] { return std::size_t{2}; }, std::chrono::minutes(1));
  const std::thread::id first = thread_of(threads);
  // The future is ready while the task is still finishing, so the thread may not be idle yet.
  // Without this wait the second task could be given a new thread.
  wait_until([&] { return threads.idle() == 1; });
  EXPECT_EQ(thread_of(threads), first);
  wait_until([&] { return threads.idle() == 1; });
  EXPECT_EQ(threads.threads(), 1u);
}

TEST(WorkerThreadsTest, TasksRunAtOnceAndIdleThreadsAreCapped) {
  WorkerThreads threads([] { return std::size_t{2}; }, std::chrono::minutes(1));
  // Four tasks that wait for one another: each needs a thread of its own at once.
  std::latch all_running(4);
  // The latch opens only at the fourth arrival, so a task queued behind another would leave all of
  // them blocked.
  for (int i = 0; i < 4; ++i) {
    ASSERT_FALSE(threads.run([&] { all_running.arrive_and_wait(); }).has_value());
  }
  all_running.wait();
  // Four threads ran and the idle limit is 2, so two end and two stay.
  wait_until([&] { return threads.threads() == 2; });
  EXPECT_EQ(threads.idle(), 2u);
}

TEST(WorkerThreadsTest, IdleThreadsEndAfterTheirTime) {
  WorkerThreads threads([] { return std::size_t{4}; }, 20ms);
  thread_of(threads);
  wait_until([&] { return threads.threads() == 0; });
}

TEST(WorkerThreadsTest, TaskIsDestroyedBeforeTheThreadWaits) {
  WorkerThreads threads([] { return std::size_t{1}; }, std::chrono::minutes(1));
  auto held = std::make_shared<int>(1);
  std::weak_ptr<int> watched = held;
  // The move leaves the task with the only strong reference, so the weak pointer expires only once
  // the task itself is destroyed.
  ASSERT_FALSE(threads.run([held = std::move(held)] {}).has_value());
  wait_until([&] { return watched.expired(); });
}

}  // namespace
}  // namespace kordune
