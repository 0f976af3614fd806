#include "core/utils/fork_reset.h"

#include <pthread.h>

#include <mutex>
#include <utility>
#include <vector>

namespace kordune {
namespace {

struct ForkRegistry {
  std::mutex mutex;
  std::vector<ForkHandlers> handlers;
};

// Never destroyed: fork() may come while the process exits.
ForkRegistry* g_fork_registry = nullptr;

void prepare_all() {
  ForkRegistry& registry = *g_fork_registry;
  // Held across fork(), so that no handler is added halfway through it.
  registry.mutex.lock();
  for (auto it = registry.handlers.rbegin(); it != registry.handlers.rend(); ++it) {
    if (it->prepare) it->prepare();
  }
}

void parent_all() {
  ForkRegistry& registry = *g_fork_registry;
  for (ForkHandlers& handlers : registry.handlers) {
    if (handlers.parent) handlers.parent();
  }
  registry.mutex.unlock();
}

void child_all() {
  ForkRegistry& registry = *g_fork_registry;
  new (&registry.mutex) std::mutex();
  for (ForkHandlers& handlers : registry.handlers) {
    if (handlers.child) handlers.child();
  }
}

ForkRegistry& fork_registry() {
  static ForkRegistry& registry = *[] {
    g_fork_registry = new ForkRegistry();
    pthread_atfork(&prepare_all, &parent_all, &child_all);
    return g_fork_registry;
  }();
  return registry;
}

}  // namespace

void add_fork_handlers(ForkHandlers handlers) {
  ForkRegistry& registry = fork_registry();
  std::lock_guard lock(registry.mutex);
  registry.handlers.push_back(std::move(handlers));
}

}  // namespace kordune
