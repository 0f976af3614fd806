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
//
// The locks of a document, and why none is ever inherited held by a forked child:
// - ForkSafeMutex, held only around a lookup or a store (the values are built outside it): the
//   object cache, the page cache, the font encodings, the object-stream index and the list of
//   "endstream" positions of PDFDocument, and ObjectStreamCache. Such a lock is never held long,
//   so a fork waits for it; a reader-writer lock would gain nothing over it for so short a hold.
// - Work done once per key, keyed by the fork generation: FontProductCache marks an entry being
//   built with the generation its builder started in, and ObjectStreamReader marks itself taken
//   (for a whole decoding and parse) with the generation of the reading thread; the marks
//   change under a ForkSafeMutex, and the work runs without it. A child treats what a thread of
//   its parent had under way as never begun (a product to build) or lost (a reader to replace).
// - Built once per document under std::call_once (the page index, the object-header scan):
//   call_once is pthread_once, which glibc keys by the fork generation in the same way, so a
//   child forked while a parent thread built the value builds it itself. (ThreadSanitizer
//   replaces pthread_once with its own, which does not: such a fork hangs under it.)
#pragma once

#include <cstdint>
#include <mutex>

#include "core/utils/fork_reset.h"

namespace kordune {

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
