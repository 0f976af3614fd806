// WorkerThreads: the threads on which the pools and streams of the process run, kept idle for a
// while after their task so that the next pool reuses them.
//
// A new thread costs a fresh stack and, once it allocates, an allocator arena of its own, which
// the kernel must map, fill in page by page and take back when the thread ends. A program that
// started and dropped streams back to back (each with its own workers) spent most of its time
// there, and had a hundred threads in the middle of starting or ending at once; under an
// address-space limit their arenas then left no room for the next thread's stack.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kordune {

class WorkerThreads {
 public:
  using Task = std::function<void()>;

  // Keeps at most `max_idle()` threads idle, each for at most `idle_time`.
  WorkerThreads(std::function<std::size_t()> max_idle, std::chrono::milliseconds idle_time);
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // The process's threads: idle ones for a second, and no more of them than the worker budget's
  // limit. Never destroyed, since threads may still finish tasks while the process
  // exits. Its first use caps the allocator's arenas (see worker_threads.cpp).
  static WorkerThreads& process();

  // Runs `task` at once on an idle thread, or on a new one when none is idle; the task is
  // destroyed on that thread as soon as it has returned. The system's reason when no thread can
  // be started (the task is then not run).
  std::optional<std::string> run(Task task);

  // Threads alive, and those of them waiting for a task (for the tests).
  std::size_t threads() const;
  std::size_t idle() const;

 private:
  struct State;
  static void serve(const std::shared_ptr<State>& state, Task task);

  std::shared_ptr<State> state_;  // shared with the threads, which may outlive this object
};

}  // namespace kordune
