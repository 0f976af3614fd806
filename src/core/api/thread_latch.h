// ThreadLatch: counts the threads that still run a piece of shared work, so that its owner can
// wait until the last of them has let go of it (a pool joined, a stream's workers stopped).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kordune {

class ThreadLatch {
 public:
  // A thread takes part; called before it starts.
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  // A thread has let go of the work (or could not be started).
  void remove() {
    std::lock_guard lock(mutex_);
    if (count_ > 0 && --count_ == 0) none_left_.notify_all();
  }
  // Waits until no thread takes part any more.
  void wait() {
    std::unique_lock lock(mutex_);
    none_left_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable none_left_;
  std::size_t count_ = 0;
};

}  // namespace kordune
