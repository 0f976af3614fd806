#include "core/api/worker_pool.h"

#include <fmt/format.h>

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "core/api/call_scope.h"

namespace kordune {

namespace {

// What the threads of one pool share; the last thread to end drops it.
struct PoolRun {
  std::atomic<std::size_t> unstarted;
  std::function<void()> body;
  WorkerBudget& budget;
  CallStopHook call_stop;

  // Runs the bodies not yet started, then gives this thread's share back.
  void run_thread() {
    while (claim_body()) body();
    budget.give_back(1);
  }

  bool claim_body() {
    std::size_t left = unstarted.load();
    while (left > 0 && !unstarted.compare_exchange_weak(left, left - 1)) {
    }
    return left > 0;
  }
};

}  // namespace

Result<std::size_t> start_pool_threads(std::size_t count, std::function<void()> body,
                                       std::function<void()> stop, WorkerBudget& budget,
                                       const ThreadSpawner& spawn) {
  if (count == 0) return std::size_t{0};
  auto run = std::shared_ptr<PoolRun>(new PoolRun{{count}, std::move(body), budget, {}});
  // Attached before any thread starts, so that a call told to stop meanwhile stops them too.
  run->call_stop = CallStopHook::attach_to_current_call(std::move(stop));
  const std::size_t granted = budget.take(count);
  std::size_t started = 0;
  std::optional<std::string> failure;
  while (started < granted) {
    failure = spawn([run] { run->run_thread(); });
    if (failure) break;
    ++started;
  }
  budget.give_back(granted - started);
  if (started == 0) {
    return fail(PdfError::decode_error(
        fmt::format("could not start worker thread: {}", failure.value_or(""))));
  }
  return started;
}

WorkerPool& WorkerPool::operator=(WorkerPool&& other) noexcept {
  if (this != &other) {
    join();
    threads_ = std::move(other.threads_);
  }
  return *this;
}

Result<WorkerPool> WorkerPool::start(std::size_t count, const std::function<void()>& body,
                                     const std::function<void()>& stop, WorkerBudget& budget) {
  WorkerPool pool;
  const ThreadSpawner spawn = [&pool](std::function<void()> run) -> std::optional<std::string> {
    try {
      pool.threads_.emplace_back(std::move(run));
    } catch (const std::exception& error) {  // std::system_error, or no memory for the thread
      return error.what();
    }
    return std::nullopt;
  };
  KD_TRY_VOID(start_pool_threads(count, body, stop, budget, spawn));
  return pool;
}

void WorkerPool::join() {
  for (std::jthread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  threads_.clear();
}

}  // namespace kordune
