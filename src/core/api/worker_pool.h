// WorkerPool: a fixed set of threads that all run the same body, joined when the pool is joined
// or destroyed. The work itself is shared out by the body (the drivers hand out page positions
// through an atomic counter), so the pool needs no queue of its own.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "core/result.h"

namespace kordune {

class WorkerPool {
 public:
  WorkerPool() = default;
  WorkerPool(WorkerPool&&) noexcept = default;
  WorkerPool& operator=(WorkerPool&&) noexcept;
  ~WorkerPool() { join(); }

  // Starts `count` threads running `body`. When a thread cannot be started, calls `stop` (which
  // must make the bodies already running return), joins those threads and fails with a
  // DecodeError carrying the system's reason.
  static Result<WorkerPool> start(std::size_t count, const std::function<void()>& body,
                                  const std::function<void()>& stop);

  // Waits for every thread to return. Idempotent.
  void join();
  std::size_t size() const { return threads_.size(); }

 private:
  std::vector<std::jthread> threads_;
};

}  // namespace kordune
