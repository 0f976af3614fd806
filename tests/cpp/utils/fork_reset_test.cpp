// Structures registered for fork: the child copies them whole, whatever other threads of the
// parent were doing in them, and gets them back unlocked and reset; the handlers run in the
// order that keeps nested locks safe.
#include "core/utils/fork_reset.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <latch>
#include <mutex>
#include <string>
#include <thread>

namespace kordune {
namespace {

using namespace std::chrono_literals;

// The status the child ended with: `child` runs in it and gives its exit code.
template <class Child>
int forked_status(Child child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Guarded {
  std::mutex mutex;
  int value = 0;
  bool reset = false;
};

TEST(ForkResetTest, ChildCopiesNoHalfChangeAndGetsTheStructureUnlocked) {
  // Registered once for the process (the test may run again in it); never destroyed.
  static Guarded* guarded = [] {
    auto* made = new Guarded();
    reset_across_fork(made->mutex, [made] { made->reset = true; });
    return made;
  }();
  guarded->reset = false;
  std::latch inside(1);
  // The changer outlives the fork: a thread that ended unjoined before it is a leak that
  // ThreadSanitizer reports in the child.
  std::latch forked(1);
  std::thread changer([&] {
    {
      std::lock_guard lock(guarded->mutex);
      guarded->value = 1;
      inside.count_down();
      std::this_thread::sleep_for(100ms);  // fork() comes meanwhile, and waits for the lock
      guarded->value = 2;
    }
    forked.wait();
  });
  inside.wait();
  const int status = forked_status([] {
    if (!guarded->mutex.try_lock()) return 1;
    return guarded->value == 2 && guarded->reset ? 0 : 2;
  });
  forked.count_down();
  changer.join();
  EXPECT_EQ(status, 0);
  // The parent got its lock back and was not reset.
  EXPECT_TRUE(guarded->mutex.try_lock());
  guarded->mutex.unlock();
  EXPECT_FALSE(guarded->reset);
}

TEST(ForkResetTest, LaterStructuresAreLockedFirstAndResetLast) {
  // Registered once for the process (the test may run again in it).
  static std::string* events = [] {
    auto* made = new std::string();
    for (char name : {'a', 'b'}) {
      add_fork_handlers({[made, name] { *made += std::string("prepare-") + name + " "; },
                         [made, name] { *made += std::string("parent-") + name + " "; },
                         [made, name] { *made += std::string("child-") + name + " "; }});
    }
    return made;
  }();
  events->clear();
  const int status = forked_status(
      [] { return *events == "prepare-b prepare-a child-a child-b " ? 0 : 1; });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(*events, "prepare-b prepare-a parent-a parent-b ");
}

}  // namespace
}  // namespace kordune
