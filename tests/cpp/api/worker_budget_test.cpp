// The process-wide budget of worker threads: grants up to what is left, never less than one.
#include "core/api/worker_budget.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/api/thread_count.h"

namespace kordune {
namespace {

TEST(WorkerBudgetTest, GrantsWhatIsLeftButAtLeastOne) {
  WorkerBudget budget([] { return std::size_t{4}; });
  EXPECT_EQ(budget.take(0), 0u);
  EXPECT_EQ(budget.take(3), 3u);
  EXPECT_EQ(budget.take(3), 1u);  // one left
  EXPECT_EQ(budget.take(3), 1u);  // none left: still one, past the limit
  EXPECT_EQ(budget.in_use(), 5u);
  budget.give_back(4);
  EXPECT_EQ(budget.take(8), 3u);
  EXPECT_EQ(budget.in_use(), 4u);
  EXPECT_EQ(budget.peak(), 5u);
}

TEST(WorkerBudgetTest, LimitIsAskedAtEveryGrant) {
  std::atomic<std::size_t> limit{2};
  WorkerBudget budget([&] { return limit.load(); });
  EXPECT_EQ(budget.take(8), 2u);
  limit = 6;
  EXPECT_EQ(budget.take(8), 4u);
}

TEST(WorkerBudgetTest, ProcessBudgetIsTwiceTheThreadCount) {
  EXPECT_EQ(WorkerBudget::process().limit(), 2 * default_thread_count());
}

}  // namespace
}  // namespace kordune
