// The hand-off queue behind the asynchronous page stream: one turn at a time in arrival order,
// unused items back at the front, the end after the last item, and a sender that never stays
// blocked once the queue is stopped.
#include "python/api/handoff_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace kordune::python {
namespace {

using Queue = HandoffQueue<int>;

// Records what it is served; the test decides when the turn ends.
class Recorder : public Queue::Taker {
 public:
  void serve(std::optional<int> item) override {
    served = true;
    got = item;
  }
  bool served = false;
  std::optional<int> got;
};

std::shared_ptr<Recorder> waiting(Queue& queue) {
  auto taker = std::make_shared<Recorder>();
  queue.wait(taker);
  return taker;
}

TEST(HandoffQueueTest, TakersAreServedOneAtATimeInArrivalOrder) {
  Queue queue(50);
  auto a = waiting(queue);
  auto b = waiting(queue);
  EXPECT_FALSE(a->served);
  ASSERT_TRUE(queue.send(10));
  ASSERT_TRUE(queue.send(11));
  EXPECT_EQ(a->got, 10);
  EXPECT_FALSE(b->served);  // a still holds the queue
  EXPECT_EQ(queue.queued(), 1u);
  queue.done_with(std::nullopt);
  EXPECT_EQ(b->got, 11);
}

TEST(HandoffQueueTest, AnUnusedItemGoesToTheNextTakerFirst) {
  Queue queue(50);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(queue.send(i));
  auto cancelled = waiting(queue);
  auto next = waiting(queue);
  ASSERT_EQ(cancelled->got, 0);
  queue.done_with(cancelled->got);  // its awaitable was cancelled: the item goes back
  EXPECT_EQ(next->got, 0);
  queue.done_with(std::nullopt);
  EXPECT_EQ(waiting(queue)->got, 1);
}

TEST(HandoffQueueTest, TheEndComesAfterTheQueuedItemsToEveryTaker) {
  Queue queue(50);
  ASSERT_TRUE(queue.send(7));
  queue.close();
  auto first = waiting(queue);
  EXPECT_EQ(first->got, 7);
  queue.done_with(std::nullopt);
  for (int i = 0; i < 3; ++i) {
    auto later = waiting(queue);
    EXPECT_TRUE(later->served);
    EXPECT_FALSE(later->got.has_value());
    queue.done_with(std::nullopt);
  }
}

TEST(HandoffQueueTest, WithdrawTakesOnlyATakerStillInLine) {
  Queue queue(50);
  auto served = waiting(queue);
  auto pending = waiting(queue);
  ASSERT_TRUE(queue.send(1));
  EXPECT_EQ(queue.withdraw(served.get()), nullptr);  // already served
  EXPECT_EQ(queue.withdraw(pending.get()), pending);
  EXPECT_EQ(queue.waiting(), 0u);
  queue.done_with(std::nullopt);
  ASSERT_TRUE(queue.send(2));
  EXPECT_FALSE(pending->served);
  EXPECT_EQ(waiting(queue)->got, 2);
}

TEST(HandoffQueueTest, StopReleasesABlockedSenderAndFailsLaterSends) {
  Queue queue(2);
  ASSERT_TRUE(queue.send(1));
  ASSERT_TRUE(queue.send(2));
  std::atomic<int> result{-1};
  std::thread sender([&] { result = queue.send(3) ? 1 : 0; });
  queue.stop();
  sender.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_FALSE(queue.send(4));
  EXPECT_EQ(waiting(queue)->got, 1);  // queued items stay for the takers
}

// A sender thread, takers served on whichever thread ends a turn, and turns ended on another
// thread that gives half the items back at random: the items used are every item, in order.
TEST(HandoffQueueTest, RandomGiveBacksAcrossThreadsLoseAndReorderNothing) {
  constexpr int kItems = 20000;
  Queue queue(50);

  struct Mailbox {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::optional<int>> turns;
  } mailbox;
  class Forwarder : public Queue::Taker {
   public:
    explicit Forwarder(Mailbox& box) : box_(box) {}
    void serve(std::optional<int> item) override {
      std::lock_guard lock(box_.mutex);
      box_.turns.push_back(item);
      box_.ready.notify_one();
    }

   private:
    Mailbox& box_;
  };

  std::thread sender([&] {
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(queue.send(i));
    queue.close();
  });
  std::vector<int> used;
  std::mt19937 rng(31);
  queue.wait(std::make_shared<Forwarder>(mailbox));
  for (;;) {
    std::optional<int> item;
    {
      std::unique_lock lock(mailbox.mutex);
      mailbox.ready.wait(lock, [&] { return !mailbox.turns.empty(); });
      item = mailbox.turns.front();
      mailbox.turns.pop_front();
    }
    // Two takers in line at once, as gathered awaitables are.
    queue.wait(std::make_shared<Forwarder>(mailbox));
    if (!item) break;
    if (rng() % 2 == 0) {
      queue.done_with(item);
    } else {
      used.push_back(*item);
      queue.done_with(std::nullopt);
    }
  }
  sender.join();
  ASSERT_EQ(used.size(), static_cast<std::size_t>(kItems));
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(used[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace kordune::python
