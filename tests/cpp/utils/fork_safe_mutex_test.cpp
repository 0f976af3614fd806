// A ForkSafeMutex that another thread holds when fork() is called: fork() waits for it, and the
// child gets it unlocked while the parent's thread goes on holding it.
#include "core/utils/fork_safe_mutex.h"

#include <gtest/gtest.h>

#include "support/forked_child.h"

namespace kordune {
namespace {

using testing::forked_exit_code;
using testing::LockHeldAtFork;

TEST(ForkSafeMutexTest, ChildLocksAtOnceWhatAnotherThreadHeldWhenTheForkBegan) {
  ForkSafeMutex mutex;
  int guarded = 0;
  LockHeldAtFork held([&] { mutex.lock(); guarded = 1; }, [&] { guarded = 2; mutex.unlock(); });
  const int status = forked_exit_code([&] {
    if (!mutex.try_lock()) return 1;
    return guarded == 2 ? 0 : 2;  // the holder's change is whole
  });
  held.retake();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(mutex.try_lock());  // the parent's thread holds it again
}

}  // namespace
}  // namespace kordune
