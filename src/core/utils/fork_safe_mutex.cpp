#include "core/utils/fork_safe_mutex.h"

#include "core/utils/fork_reset.h"

#include <atomic>
#include <new>

namespace kordune {

struct ForkSafeMutexRegistry {
  // Guards the list; held by the forking thread from before fork() until after it.
  std::mutex mutex;
  ForkSafeMutex* head = nullptr;

  // Never destroyed: mutexes of objects that outlive static destruction still unregister.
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

std::atomic<std::uint64_t> g_fork_generation{0};

void register_fork_handlers() {
  static const bool registered = [] {
    ForkSafeMutexRegistry::instance();
    add_fork_handlers({&ForkSafeMutexRegistry::lock_all, &ForkSafeMutexRegistry::unlock_all, [] {
                         g_fork_generation.fetch_add(1, std::memory_order_relaxed);
                         ForkSafeMutexRegistry::unlock_all();
                       }});
    return true;
  }();
  (void)registered;
}

}  // namespace

ForkSafeMutexRegistry& ForkSafeMutexRegistry::instance() {
  static ForkSafeMutexRegistry& registry = *new ForkSafeMutexRegistry();
  return registry;
}

std::uint64_t fork_generation() noexcept {
  register_fork_handlers();
  return g_fork_generation.load(std::memory_order_relaxed);
}

ForkSafeMutex::ForkSafeMutex() {
  register_fork_handlers();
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
