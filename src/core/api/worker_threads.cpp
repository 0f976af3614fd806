#include "core/api/worker_threads.h"

#include <malloc.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "core/api/worker_budget.h"
#include "core/utils/built_once.h"
#include "core/utils/fork_reset.h"

namespace kordune {

struct WorkerThreads::State {
  State(std::function<std::size_t()> max_idle_, std::chrono::milliseconds idle_time_)
      : max_idle(std::move(max_idle_)), idle_time(idle_time_) {}

  const std::function<std::size_t()> max_idle;
  const std::chrono::milliseconds idle_time;
  std::mutex mutex;
  std::condition_variable work;
  // Tasks handed to idle threads and not taken yet: never more than `idle`.
  std::deque<Task> queue;
  std::size_t idle = 0;
  std::size_t threads = 0;
};

namespace {

// Each thread that allocates gets an allocator arena of its own (up to eight per CPU), and each
// arena reserves 64 MiB of address space. The pools run no more threads at once than the worker
// budget allows, except when calls and streams overlap beyond it (each has at least one worker),
// as when streams are started and dropped back to back: under an address-space limit, the
// arenas of such a burst left no room for the next thread's stack. So the arenas are capped to
// the budget's limit, unless the environment sets their number. The cap applies only while the
// process has used few arenas so far (the C library fixes its limit once it has more than 8).
void cap_allocator_arenas() {
#if defined(__GLIBC__)
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr ||
      (tunables != nullptr && std::strstr(tunables, "arena_max") != nullptr)) {
    return;
  }
  mallopt(M_ARENA_MAX, static_cast<int>(WorkerBudget::process().limit()));
#endif
}

}  // namespace

WorkerThreads::WorkerThreads(std::function<std::size_t()> max_idle,
                             std::chrono::milliseconds idle_time)
    : state_(std::make_shared<State>(std::move(max_idle), idle_time)) {}

WorkerThreads& WorkerThreads::process() {
  static constinit BuiltOnce<WorkerThreads> threads("worker threads");
  return threads.get([] {
    // Made first, whatever the environment says of the arenas: see the fork handlers below.
    WorkerBudget::process();
    cap_allocator_arenas();
    // Idle threads stay within the budget's room: busy and idle ones together no more than the
    // limit, so that a burst of short pools leaves no crowd of waiting threads behind.
    auto* made = new WorkerThreads(
        [] {
          const WorkerBudget& budget = WorkerBudget::process();
          const std::size_t limit = budget.limit();
          const std::size_t busy = budget.in_use();
          return limit > busy ? limit - busy : 0;
        },
        std::chrono::seconds(1));
    // A forked child has none of the parent's threads: it starts with none, and the tasks handed
    // to the parent's idle threads are left unrun (and unfreed).
    // Registered after the budget's handlers, since a thread asks the budget while it holds
    // this lock.
    reset_across_fork(made->state_->mutex, [made] {
      State& state = *made->state_;
      new (&state.work) std::condition_variable();
      new (&state.queue) std::deque<Task>();
      state.idle = 0;
      state.threads = 0;
    });
    return made;
  });
}

std::optional<std::string> WorkerThreads::run(Task task) {
  State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    if (state.queue.size() < state.idle) {
      state.queue.push_back(std::move(task));
      state.work.notify_one();
      return std::nullopt;
    }
    ++state.threads;
  }
  try {
    std::thread([state = state_, first = std::move(task)]() mutable {
      serve(state, std::move(first));
    }).detach();
  } catch (const std::exception& error) {  // std::system_error, or no memory for the thread
    std::lock_guard lock(state.mutex);
    --state.threads;
    return error.what();
  }
  return std::nullopt;
}

void WorkerThreads::serve(const std::shared_ptr<State>& shared, Task task) {
  State& state = *shared;
  for (;;) {
    task();
    // What the task holds goes before the thread waits for the next one.
    task = nullptr;
    std::unique_lock lock(state.mutex);
    bool given = false;
    if (state.idle < state.max_idle()) {
      ++state.idle;
      given = state.work.wait_for(lock, state.idle_time, [&] { return !state.queue.empty(); });
      --state.idle;
    }
    if (!given) {
      --state.threads;
      return;
    }
    task = std::move(state.queue.front());
    state.queue.pop_front();
  }
}

std::size_t WorkerThreads::threads() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

std::size_t WorkerThreads::idle() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle;
}

}  // namespace kordune
