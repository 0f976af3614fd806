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
    running_ = std::move(other.running_);
    started_ = other.started_;
  }
  return *this;
}

Result<WorkerPool> WorkerPool::start(std::size_t count, const std::function<void()>& body,
                                     const std::function<void()>& stop, WorkerBudget& budget,
                                     WorkerThreads& threads) {
  WorkerPool pool;
  pool.running_ = std::make_shared<ThreadLatch>();
  const ThreadSpawner spawn = [&](std::function<void()> run) {
    std::shared_ptr<ThreadLatch> running = pool.running_;
    running->add();
    std::optional<std::string> failure =
        threads.run([running, run = std::move(run)]() mutable {
          run();
          // The bodies may refer to the caller's locals: they go before join() can return.
          run = nullptr;
          running->remove();
        });
    if (failure) running->remove();
    return failure;
  };
  pool.started_ = KD_TRY(start_pool_threads(count, body, stop, budget, spawn));
  return pool;
}

void WorkerPool::join() {
  if (running_) running_->wait();
}

}  // namespace kordune
