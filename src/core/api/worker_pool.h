// WorkerPool: threads that run the same body a given number of times, waited for when the pool is
// joined or destroyed. The work itself is shared out by the body (the drivers hand out page
// positions through an atomic counter), so the pool needs no queue of its own.
//
// The threads come from the process's WorkerBudget: a pool gets what the budget grants, at least
// one thread, and each thread runs the bodies not yet started one after another. A body that
// finds no work left returns at once, so the result is the same for any number of threads.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/api/thread_latch.h"
#include "core/api/worker_budget.h"
#include "core/api/worker_threads.h"
#include "core/result.h"

namespace kordune {

// Starts one thread running the given function; the reason when it cannot.
using ThreadSpawner = std::function<std::optional<std::string>(std::function<void()>)>;

// Starts the threads of one pool through `spawn`: as many as `budget` grants for `count` bodies,
// at least one. Each thread runs the bodies not yet started one after another, so a body must
// never wait for one that has not started, and gives its share of the budget back as it ends.
// `stop` must make the running bodies return soon: it stays attached to the call running on
// this thread (CallScope), which runs it when the call is told to stop, until the last thread
// is done. Returns how many threads started; fails with a DecodeError "could not start worker
// thread: ..." when not even one did.
Result<std::size_t> start_pool_threads(std::size_t count, std::function<void()> body,
                                       std::function<void()> stop, WorkerBudget& budget,
                                       const ThreadSpawner& spawn);

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(WorkerPool&&) noexcept = default;
  WorkerPool& operator=(WorkerPool&&) noexcept;
  ~WorkerPool() { join(); }

  // Runs `body` `count` times on threads of `threads` (start_pool_threads).
  static Result<WorkerPool> start(std::size_t count, const std::function<void()>& body,
                                  const std::function<void()>& stop,
                                  WorkerBudget& budget = WorkerBudget::process(),
                                  WorkerThreads& threads = WorkerThreads::process());

  // Waits until every thread of the pool has returned from its bodies and let go of them.
  // Idempotent.
  void join();
  // The threads started.
  std::size_t size() const { return started_; }

 private:
  // The threads of the pool that have not let go of its bodies yet.
  std::shared_ptr<ThreadLatch> running_;
  std::size_t started_ = 0;
};

}  // namespace kordune
