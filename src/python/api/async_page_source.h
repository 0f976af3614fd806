// What an async page stream object, its pending awaitables and its forwarding thread share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/api/page_stream.h"
#include "core/utils/fork_safe_mutex.h"
#include "python/api/async_runtime.h"
#include "python/api/handoff_queue.h"

namespace kordune::python {

using PageResult = Result<LTPage>;
using PageQueue = HandoffQueue<PageResult>;

// RuntimeError's text for a stream read in a process forked from the one that made it.
inline constexpr const char* kStreamOfParentProcess =
    "this page stream belongs to the process that made it, whose threads a forked child does "
    "not have: make a new stream in the child";

struct AsyncPageSource {
  static constexpr std::size_t kQueueCapacity = 50;

  // The receiving end, with the line of waiting awaitables; its sending end is the forwarding
  // thread's.
  PageQueue queue{kQueueCapacity};
  // Once set, every new __anext__ ends the iteration.
  std::atomic<bool> done{false};
  // Once set, the forwarding thread stops.
  std::atomic<bool> cancel_flag{false};
  // The core stream's workers, stopped at once by cancel() rather than when the forwarding
  // thread next gets a page. Set before the forwarding thread starts.
  std::weak_ptr<ResultPipeline<LTPage>> core;

  // An exception meant for an awaitable that no longer waited (it had been cancelled): the
  // next __anext__ raises it and closes the stream. Read and written under the interpreter
  // lock, and kept only while the stream object exists (its release drops it), so that it is
  // never let go of on a thread without the lock.
  LockedRef interrupted;
  bool stream_alive = true;

  // The process the stream was made in, as fork_generation(). The stream's threads, and what
  // they were doing, stay in that process: a forked child must not wait for them, nor take a
  // lock they may have held at the fork.
  const std::uint64_t generation = fork_generation();
  bool foreign() const { return generation != fork_generation(); }

  bool cancelled() const { return cancel_flag.load(); }
  void cancel() {
    cancel_flag.store(true);
    if (foreign()) return;
    if (std::shared_ptr<ResultPipeline<LTPage>> pipeline = core.lock()) pipeline->cancel();
    queue.stop();
  }
  // Closes the stream: the forwarding thread and the workers stop, and every new __anext__
  // ends the iteration.
  void close() {
    cancel();
    done.store(true);
  }
};

}  // namespace kordune::python
