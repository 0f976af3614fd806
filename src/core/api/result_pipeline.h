// ResultPipeline: what the workers of one ordered run share with its consumer.
//
// - Positions 0 .. positions-1 are handed out once each through an atomic counter.
// - A worker may start position i only while i < (consumer's next position) + window, so the
//   results waiting for the consumer (in the queue and in its reorder buffer) never exceed the
//   window, however slow an early page is.
// - Results travel through a bounded queue (capacity 50); a full queue blocks the sender.
// - The queue closes for the consumer when every sender has gone or the run is cancelled; sends
//   fail once the consumer has gone or the run is cancelled.
// - Cancelling wakes every waiting worker and the consumer; workers check it between pages,
//   and the pages they run poll it as their stop flag, which ends a page early.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/result.h"

namespace kordune {

// The capacity of a stream's queue.
inline constexpr std::size_t kStreamQueueCapacity = 50;
// How many positions each worker may run ahead of the consumer.
inline constexpr std::size_t kWindowPerWorker = 4;
// The position count of a run whose end is found while it goes: its workers learn it from the
// job (see run_open_ended_worker), not from the pipeline.
inline constexpr std::size_t kOpenEndedPositions = SIZE_MAX;

template <class R>
class ResultPipeline {
 public:
  struct Item {
    std::size_t position;
    Result<R> result;
  };

  ResultPipeline(std::size_t positions, std::size_t window,
                 std::size_t capacity = kStreamQueueCapacity)
      : positions_(positions),
        window_(window == 0 ? 1 : window),
        ring_(capacity == 0 ? 1 : capacity),
        window_end_(window_) {}

  std::size_t positions() const { return positions_; }
  std::size_t window() const { return window_; }

  // ---- Workers.

  // Registers `count` senders; the queue closes when as many remove_sender calls have come.
  void add_senders(std::size_t count) {
    std::lock_guard lock(mutex_);
    senders_ += count;
  }
  void remove_sender() {
    std::lock_guard lock(mutex_);
    if (senders_ > 0 && --senders_ == 0) not_empty_.notify_all();
  }

  // The next position to work on, once the window admits it; nothing when every position is
  // taken or the run is cancelled.
  std::optional<std::size_t> take_position() {
    if (cancelled()) return std::nullopt;
    const std::size_t position = next_position_.fetch_add(1, std::memory_order_relaxed);
    if (position >= positions_) return std::nullopt;
    std::unique_lock lock(mutex_);
    ++parked_;
    window_moved_.wait(lock, [&] { return cancelled() || position < window_end_; });
    --parked_;
    if (cancelled()) return std::nullopt;
    return position;
  }

  // Queues the item, waiting while the queue is full. False when the consumer has gone or the
  // run was cancelled; the item is then dropped.
  bool send(Item item) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return !receiver_open_ || cancelled() || count_ < ring_.size(); });
    if (!receiver_open_ || cancelled()) return false;
    ring_[(head_ + count_) % ring_.size()].emplace(std::move(item));
    ++count_;
    not_empty_.notify_one();
    return true;
  }

  // ---- Consumer.

  // The next queued item, waiting while the queue is empty; nothing once it is empty and every
  // sender has gone, or the run was cancelled (the senders still at work send nothing more).
  std::optional<Item> receive() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [&] { return count_ > 0 || senders_ == 0 || cancelled(); });
    if (count_ == 0) return std::nullopt;
    std::optional<Item> item = std::move(ring_[head_]);
    ring_[head_].reset();
    head_ = (head_ + 1) % ring_.size();
    --count_;
    not_full_.notify_one();
    return item;
  }

  // The consumer has taken every position before `next_position`: the window moves up.
  void release_through(std::size_t next_position) {
    std::lock_guard lock(mutex_);
    const std::size_t end = next_position + window_;
    if (end > window_end_) {
      window_end_ = end;
      window_moved_.notify_all();
    }
  }

  // The consumer is gone: queued items are dropped and every later send fails.
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_open_ = false;
    for (std::optional<Item>& slot : ring_) slot.reset();
    count_ = 0;
    not_full_.notify_all();
  }

  // ---- Either side.

  void cancel() {
    cancel_.store(true, std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    window_moved_.notify_all();
    not_full_.notify_all();
    not_empty_.notify_all();
  }
  bool cancelled() const { return cancel_.load(std::memory_order_relaxed); }
  // The flag cancel() sets, for the workers to install as their stop flag (stop_flag.h).
  const std::atomic<bool>& cancel_flag() const { return cancel_; }

  // Workers waiting for the window to reach their position (for tests).
  std::size_t parked_workers() const {
    std::lock_guard lock(mutex_);
    return parked_;
  }

 private:
  const std::size_t positions_;
  const std::size_t window_;
  std::atomic<std::size_t> next_position_{0};
  std::atomic<bool> cancel_{false};

  mutable std::mutex mutex_;
  std::condition_variable not_full_;
  std::condition_variable not_empty_;
  std::condition_variable window_moved_;
  std::vector<std::optional<Item>> ring_;  // the queue, allocated once: a send never allocates
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::size_t senders_ = 0;
  bool receiver_open_ = true;
  std::size_t window_end_;
  std::size_t parked_ = 0;
};

}  // namespace kordune
