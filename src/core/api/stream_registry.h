// StreamRegistry: the work of every live stream that runs in the background (its workers, and
// the forwarding thread of an asynchronous stream), so that it can all be stopped and waited for
// before the process tears down what it uses (the interpreter). A stream registers each such
// task with a way to cancel it; a task whose body has returned (and released everything it held)
// leaves the registry on its own; cancel_and_join_all cancels the others and waits for them.
//
// The tasks run on the process's WorkerThreads. The one process-wide registry is never
// destroyed, so a task that ends during exit never meets a destroyed registry.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace kordune {

class StreamRegistry {
 public:
  static StreamRegistry& instance();

  // Runs `body` on a thread of its own (WorkerThreads) as a registered task; `cancel` must make
  // it return soon (it may be called from any thread, also after the body has returned). The
  // system's reason when no thread can be had; `body` is then not run.
  std::optional<std::string> try_spawn(std::function<void()> cancel, std::function<void()> body);
  // As try_spawn, failing with a DecodeError "failed to spawn thread".
  Result<void> spawn(std::function<void()> cancel, std::function<void()> body);

  // Cancels every registered task, then waits until they have all returned; returns how many
  // there were.
  std::size_t cancel_and_join_all();

  // Registered tasks whose body has not returned yet.
  std::size_t live_count() const;

 private:
  struct Entry {
    std::uint64_t id;
    std::function<void()> cancel;
  };

  void mark_finished(std::uint64_t id);

  mutable std::mutex mutex_;
  std::condition_variable finished_;
  std::vector<Entry> entries_;
  std::uint64_t next_id_ = 0;
};

// Cancels every live page or table stream and waits for its tasks (the Python module calls this
// when the interpreter finalises, so that no stream work runs while the process exits).
std::size_t cancel_and_join_all_streams();

}  // namespace kordune
