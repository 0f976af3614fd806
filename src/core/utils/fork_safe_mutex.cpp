#include "core/utils/fork_safe_mutex.h"

#include <new>

namespace kordune {

struct ForkSafeMutexRegistry {
  // Guards the list; held by the forking thread from before fork() until after it.
  std::mutex mutex;
  ForkSafeMutex* head = nullptr;

  static ForkSafeMutexRegistry& instance();

  static void lock_all() {
    ForkSafeMutexRegistry& registry = instance();
    registry.mutex.lock();
    for (ForkSafeMutex* m = registry.head; m != nullptr; m = m->next_) m->mutex_.lock();
  }
  static void unlock_all() {
    ForkSafeMutexRegistry& registry = instance();
    for (ForkSafeMutex* m = registry.head; m != nullptr; m = m->next_) m->mutex_.unlock();
    registry.mutex.unlock();
  }
};

namespace {

// Constant-initialized and trivially destroyed: never found half built by a thread or a forked
// child, and still there for the mutexes of objects that outlive static destruction.
constinit ForkSafeMutexRegistry g_registry;

// Added when the library is loaded, before the handlers of any structure: the forking thread
// takes the structures' locks first and these last, since a thread holding one of these never
// waits for another lock.
[[maybe_unused]] const bool g_handlers_added = [] {
  add_fork_handlers({&ForkSafeMutexRegistry::lock_all, &ForkSafeMutexRegistry::unlock_all,
                     &ForkSafeMutexRegistry::unlock_all});
  return true;
}();

}  // namespace

ForkSafeMutexRegistry& ForkSafeMutexRegistry::instance() { return g_registry; }

ForkSafeMutex::ForkSafeMutex() {
  ForkSafeMutexRegistry& registry = ForkSafeMutexRegistry::instance();
  std::lock_guard lock(registry.mutex);
  next_ = registry.head;
  if (next_ != nullptr) next_->prev_ = this;
  registry.head = this;
}

ForkSafeMutex::~ForkSafeMutex() {
  ForkSafeMutexRegistry& registry = ForkSafeMutexRegistry::instance();
  std::lock_guard lock(registry.mutex);
  if (prev_ != nullptr) {
    prev_->next_ = next_;
  } else {
    registry.head = next_;
  }
  if (next_ != nullptr) next_->prev_ = prev_;
}

}  // namespace kordune
