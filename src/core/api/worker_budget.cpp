/*
 * Keeps a running count of granted threads under a mutex and sizes each grant from a limit that is
 * asked for anew. Grants never block, so the count can pass the limit.
 */
#include "core/api/worker_budget.h"

#include <algorithm>
#include <new>
#include <utility>

#include "core/api/thread_count.h"
#include "core/utils/built_once.h"
#include "core/utils/fork_reset.h"

namespace kordune {

WorkerBudget::WorkerBudget(std::function<std::size_t()> limit) : limit_(std::move(limit)) {}

WorkerBudget& WorkerBudget::process() {
  static constinit BuiltOnce<WorkerBudget> budget("worker budget");
  return budget.get([] {
    auto* made = new WorkerBudget([] { return 2 * default_thread_count(); });
    // A forked child has none of the parent's workers: its budget starts unused.
    reset_across_fork(made->mutex_, [made] { made->in_use_ = 0; });
    return made;
  });
}

std::size_t WorkerBudget::take(std::size_t wanted) {
  if (wanted == 0) return 0;
  const std::size_t limit = limit_();
  std::lock_guard lock(mutex_);
  const std::size_t left = limit > in_use_ ? limit - in_use_ : 0;
  // With a limit of 8, 6 in use and 4 wanted, 2 are granted; the next caller finds 0 left, still
  // gets 1, and 9 are in use. The early return for 0 keeps the clamp's bounds in order.
  const std::size_t granted = std::clamp<std::size_t>(left, 1, wanted);
  in_use_ += granted;
  peak_ = std::max(peak_, in_use_);
  return granted;
}

void WorkerBudget::give_back(std::size_t count) {
  std::lock_guard lock(mutex_);
  // Capped at what is in use, so the unsigned count cannot wrap below zero.
  in_use_ -= std::min(count, in_use_);
}

std::size_t WorkerBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

std::size_t WorkerBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

}  // namespace kordune
