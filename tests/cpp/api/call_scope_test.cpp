// Blocking calls told to stop when the process exits: their pools take no further position, the
// wait is bounded, and no call starts afterwards. Stopping the calls is for good in a process:
// each test here opens them again once it has ended.
#include "core/api/call_scope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <string>
#include <thread>

#include "core/api/ordered_collect.h"

namespace kordune {
namespace {

using namespace std::chrono_literals;

class CallScopeTest : public ::testing::Test {
 protected:
  void TearDown() override { reopen_calls_for_testing(); }
};

TEST_F(CallScopeTest, StoppingACallStopsItsPoolAndItsCaller) {
  std::atomic<std::size_t> computed{0};
  std::latch started(1);
  std::promise<Result<std::vector<int>>> outcome;
  std::thread caller([&] {
    std::unique_ptr<CallScope> call = CallScope::enter();
    if (call == nullptr) {
      ADD_FAILURE() << "the call was refused";
      started.count_down();
      outcome.set_value(Result<std::vector<int>>());
      return;
    }
    EXPECT_FALSE(current_call_cancelled());
    outcome.set_value(collect_in_order<int>(100000, 2, [&](PageArena&, std::size_t p) {
      if (computed++ == 0) started.count_down();
      std::this_thread::sleep_for(100us);
      return Result<int>(static_cast<int>(p));
    }));
    EXPECT_TRUE(call->cancelled());
    EXPECT_TRUE(current_call_cancelled());
  });
  started.wait();
  EXPECT_EQ(running_call_count(), 1u);
  EXPECT_EQ(stop_running_calls(std::chrono::minutes(2)), 0u);
  caller.join();
  Result<std::vector<int>> result = outcome.get_future().get();
  // The run ended early and says so: a stopped call never passes for a complete one.
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().message().find("the stream was stopped"), std::string::npos);
  EXPECT_LT(computed.load(), 100000u);
  EXPECT_EQ(running_call_count(), 0u);
  // The process is stopping: no call starts any more but on the thread that stopped them (the
  // one that runs the exit handlers), and a thread without one is unaffected.
  std::thread([] { EXPECT_EQ(CallScope::enter(), nullptr); }).join();
  EXPECT_FALSE(current_call_cancelled());
  std::unique_ptr<CallScope> late = CallScope::enter();
  ASSERT_NE(late, nullptr);
  EXPECT_FALSE(late->cancelled());
  EXPECT_EQ(running_call_count(), 1u);
  late.reset();
  EXPECT_EQ(running_call_count(), 0u);
}

TEST_F(CallScopeTest, TheWaitEndsAtItsLimit) {
  std::latch inside(1);
  std::latch leave(1);
  std::thread caller([&] {
    std::unique_ptr<CallScope> call = CallScope::enter();
    inside.count_down();
    leave.wait();  // work that does not look at the flag
  });
  inside.wait();
  // The call is still inside (it leaves only below): without a limit this would never return.
  EXPECT_EQ(stop_running_calls(50ms), 1u);
  leave.count_down();
  caller.join();
  EXPECT_EQ(running_call_count(), 0u);
}

TEST_F(CallScopeTest, CancellingOneCallStopsTheWorkBoundToItOnAnotherThread) {
  std::unique_ptr<CallScope> call = CallScope::enter();
  ASSERT_NE(call, nullptr);
  std::atomic<std::size_t> computed{0};
  std::latch started(1);
  Result<std::vector<int>> result;
  std::thread worker([&] {
    // The call was entered on the main thread; its work runs here.
    CallBinding bound(*call);
    EXPECT_FALSE(current_call_cancelled());
    result = collect_in_order<int>(100000, 2, [&](PageArena&, std::size_t p) {
      if (computed++ == 0) started.count_down();
      std::this_thread::sleep_for(100us);
      return Result<int>(static_cast<int>(p));
    });
    EXPECT_TRUE(current_call_cancelled());
  });
  started.wait();
  call->cancel();
  worker.join();
  ASSERT_FALSE(result.has_value());
  EXPECT_NE(result.error().message().find("the stream was stopped"), std::string::npos);
  EXPECT_LT(computed.load(), 100000u);
  // Only that call was stopped: others still start, and are not told to stop.
  std::thread([] {
    std::unique_ptr<CallScope> other = CallScope::enter();
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(other->cancelled());
  }).join();
  call.reset();
  EXPECT_EQ(running_call_count(), 0u);
}

TEST_F(CallScopeTest, StopActionsRunOnceAndDetach) {
  std::unique_ptr<CallScope> call = CallScope::enter();
  ASSERT_NE(call, nullptr);
  int kept = 0;
  int dropped = 0;
  CallStopHook keep = CallStopHook::attach_to_current_call([&] { ++kept; });
  CallStopHook drop = CallStopHook::attach_to_current_call([&] { ++dropped; });
  drop.reset();
  std::thread stopper([] { stop_running_calls(0ms); });
  stopper.join();
  EXPECT_TRUE(call->cancelled());
  EXPECT_EQ(kept, 1);
  EXPECT_EQ(dropped, 0);
  // Attached once the call was stopped: runs at once.
  int late = 0;
  CallStopHook after = CallStopHook::attach_to_current_call([&] { ++late; });
  EXPECT_EQ(late, 1);
  // Outside any call nothing is attached.
  call.reset();
  int outside = 0;
  CallStopHook none = CallStopHook::attach_to_current_call([&] { ++outside; });
  EXPECT_EQ(outside, 0);
}

TEST_F(CallScopeTest, StoppingCallsAgainFromAnotherThreadKeepsTheFirstStopperAllowed) {
  // The exit handlers' thread stops the calls first; a thread that stops them again later
  // neither takes over its right to start calls nor takes it away.
  EXPECT_EQ(stop_running_calls(0ms), 0u);
  std::thread([] {
    EXPECT_EQ(stop_running_calls(0ms), 0u);
    EXPECT_EQ(CallScope::enter(), nullptr);
  }).join();
  std::unique_ptr<CallScope> late = CallScope::enter();
  EXPECT_NE(late, nullptr);
}

TEST_F(CallScopeTest, CallsStartAgainOnceReopenedForTheTests) {
  EXPECT_EQ(stop_running_calls(0ms), 0u);
  std::thread([] { EXPECT_EQ(CallScope::enter(), nullptr); }).join();
  reopen_calls_for_testing();
  std::thread([] { EXPECT_NE(CallScope::enter(), nullptr); }).join();
}

}  // namespace
}  // namespace kordune
