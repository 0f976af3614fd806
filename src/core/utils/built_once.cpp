#include "core/utils/built_once.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/utils/fork_reset.h"

namespace kordune {
namespace {

// Waiters poll: a value is built once per process, in a millisecond or so, and a waiter that
// sleeps holds nothing that a fork or a child could inherit.
constexpr std::chrono::microseconds kFirstPause{20};
constexpr std::chrono::microseconds kLongestPause{1000};

}  // namespace

void* BuiltOnceCell::build_or_wait(void* (*build)(void* context), void* context) {
  std::chrono::microseconds pause = kFirstPause;
  for (;;) {
    if (void* made = built()) return made;
    const std::uint64_t mine = fork_generation() + 1;
    std::uint64_t builder = builder_.load(std::memory_order_acquire);
    // Unclaimed, or claimed by a thread of an ancestor process, which is not in this one.
    if (builder != mine && builder_.compare_exchange_strong(builder, mine)) {
      if (auto* hook = while_building_for_tests.load()) hook(name_);
      void* made = nullptr;
      try {
        made = build(context);
      } catch (...) {
        builder_.store(0);
        throw;
      }
      value_.store(made, std::memory_order_release);
      return made;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace kordune
