// StreamRegistry: every live stream's background threads (its workers, and the forwarding thread
// of an asynchronous stream), so that they can all be stopped and joined before the process
// tears down what they use (the interpreter). A stream registers each thread with a way to
// cancel it. A thread whose body has returned (and
// released everything it held) leaves the registry on its own; cancel_and_join_all cancels the
// others and waits for them.
//
// The one process-wide registry is never destroyed, so a thread that ends during exit never
// meets a destroyed registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"

namespace kordune {

class StreamRegistry {
 public:
  static StreamRegistry& instance();

  // Runs `body` on a new registered thread; `cancel` must make it return soon (it may be called
  // from any thread, also after the body has returned). The system's reason when the thread
  // cannot be started; `body` is then not run.
  std::optional<std::string> try_spawn(std::function<void()> cancel, std::function<void()> body);
  // As try_spawn, failing with a DecodeError "failed to spawn thread".
  Result<void> spawn(std::function<void()> cancel, std::function<void()> body);

  // Cancels every registered thread, then joins them all; returns how many were joined.
  std::size_t cancel_and_join_all();

  // Registered threads whose body has not returned yet.
  std::size_t live_count() const;

 private:
  struct Entry {
    std::uint64_t id;
    std::function<void()> cancel;
    std::thread thread;
  };

  void mark_finished(std::uint64_t id);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t next_id_ = 0;
};

// Cancels every live page or table stream and joins its threads (the Python module calls this
// when the interpreter finalises, so that no stream thread runs while the process exits).
std::size_t cancel_and_join_all_streams();

}  // namespace kordune
