// What a fork leaves to the child of the structures that threads share.
//
// fork_generation(): how many forks lie between the process that started the program and this
// one. A structure whose waiters wait for a builder records the generation an unfinished entry
// was started in; in a child, an entry of an older generation has no builder (its thread stayed
// in the parent) and counts as absent.
//
// ForkSafeMutex: a mutex that no fork leaves locked in the child. The forking thread locks every
// live one before fork() and unlocks it after, in the parent and in the child, so the child
// also never sees what it guards half-changed. Hold one only briefly, never while taking another
// ForkSafeMutex, making or destroying one (the list of live ones has a lock of its own), or
// waiting for anything but the mutex itself.
#pragma once

#include <cstdint>
#include <mutex>

namespace kordune {

std::uint64_t fork_generation() noexcept;

class ForkSafeMutex {
 public:
  ForkSafeMutex();
  ForkSafeMutex(const ForkSafeMutex&) = delete;
  ForkSafeMutex& operator=(const ForkSafeMutex&) = delete;
  ~ForkSafeMutex();

  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }
  // The mutex itself, for a std::condition_variable's lock.
  std::mutex& native() { return mutex_; }

 private:
  friend struct ForkSafeMutexRegistry;

  std::mutex mutex_;
  // The live mutexes, in a list threaded through them.
  ForkSafeMutex* prev_ = nullptr;
  ForkSafeMutex* next_ = nullptr;
};

}  // namespace kordune
