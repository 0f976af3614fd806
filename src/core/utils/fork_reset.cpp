#include "core/utils/fork_reset.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace kordune {
namespace {

// One registration; never freed: fork() may come while the process exits.
struct HandlerNode {
  ForkHandlers handlers;
  HandlerNode* prev = nullptr;
  HandlerNode* next = nullptr;
};

// Constant-initialized and trivially destroyed, so that no thread ever finds them half built
// (a function-local static would leave its guard taken in a child forked while another thread
// built it).
constinit std::mutex g_mutex;  // held across fork(), so that no handler is added halfway
constinit HandlerNode* g_first = nullptr;
constinit HandlerNode* g_last = nullptr;
constinit std::atomic<std::uint64_t> g_generation{0};

void prepare_all() {
  g_mutex.lock();
  for (HandlerNode* node = g_last; node != nullptr; node = node->prev) {
    if (node->handlers.prepare) node->handlers.prepare();
  }
}

void parent_all() {
  for (HandlerNode* node = g_first; node != nullptr; node = node->next) {
    if (node->handlers.parent) node->handlers.parent();
  }
  g_mutex.unlock();
}

void child_all() {
  g_generation.fetch_add(1, std::memory_order_relaxed);
  new (&g_mutex) std::mutex();
  for (HandlerNode* node = g_first; node != nullptr; node = node->next) {
    if (node->handlers.child) node->handlers.child();
  }
}

// Installed when the library is loaded, before any of its threads or values exist.
[[maybe_unused]] const int g_installed = pthread_atfork(&prepare_all, &parent_all, &child_all);

}  // namespace

std::uint64_t fork_generation() noexcept { return g_generation.load(std::memory_order_relaxed); }

void add_fork_handlers(ForkHandlers handlers) {
  auto* node = new HandlerNode{std::move(handlers)};
  std::lock_guard lock(g_mutex);
  node->prev = g_last;
  (g_last != nullptr ? g_last->next : g_first) = node;
  g_last = node;
}

}  // namespace kordune
