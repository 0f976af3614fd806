// Forking in tests: a child that may hang, and a lock that another thread holds when a fork
// begins.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace kordune::testing {

// Forks; the child runs `child` and exits with what it returns. A hang becomes a result: an
// alarm ends the child, and the parent kills it past a deadline. The child's exit code, or -1
// when it did not exit by itself.
int forked_exit_code(const std::function<int()>& child);

// A lock held on a thread of its own from construction until the next fork() has begun and
// some time after (a lock that fork() does not wait for is copied held into the child), then
// given back; taken again by retake(), which the parent calls once fork() has returned, and
// given back for good on destruction.
class LockHeldAtFork {
 public:
  LockHeldAtFork(std::function<void()> lock, std::function<void()> unlock);
  LockHeldAtFork(const LockHeldAtFork&) = delete;
  LockHeldAtFork& operator=(const LockHeldAtFork&) = delete;
  ~LockHeldAtFork();

  // Returns once the thread holds the lock again.
  void retake();

 private:
  enum class Step { Holding, Released, Retake, Retaken, Done };
  void wait_for(Step step);

  std::function<void()> lock_;
  std::function<void()> unlock_;
  std::atomic<Step> step_{Step::Holding};
  std::atomic<bool> started_{false};
  std::thread thread_;
};

}  // namespace kordune::testing
