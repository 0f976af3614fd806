// OrderedStream<R>: per-page results of a whole document, handed out one at a time in page
// order while a pool of worker threads computes the following pages. The page stream
// (R = LTPage) and the table stream (R = the page's tables) are both this type; the text driver
// consumes one on its calling thread.
//
// Workers send (position, result) through a ResultPipeline; the stream puts results that arrive
// ahead of their turn into a reorder buffer, hands them out in order, and after handing out an
// error hands out nothing more (and cancels the workers). Dropping the stream cancels the
// workers and releases the queue, so that no worker stays blocked; it does not wait for them,
// which stop_and_join() does.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/api/pipeline_worker.h"
#include "core/api/result_pipeline.h"
#include "core/api/stream_registry.h"
#include "core/api/thread_latch.h"
#include "core/api/worker_pool.h"
#include "core/arena/page_arena.h"
#include "core/result.h"

namespace kordune {

template <class R>
class OrderedStream {
 public:
  struct Entry {
    std::size_t page_index;
    Result<R> result;
  };

  // `rx` delivers the results of positions 0 .. order.size()-1; order[k] is the page index of
  // position k. `workers`, when given, counts the threads working for the stream.
  OrderedStream(std::shared_ptr<ResultPipeline<R>> rx, std::vector<std::size_t> order,
                std::shared_ptr<ThreadLatch> workers = nullptr)
      : rx_(std::move(rx)), order_(std::move(order)), workers_(std::move(workers)) {}

  OrderedStream(OrderedStream&&) noexcept = default;
  OrderedStream& operator=(OrderedStream&& other) noexcept {
    if (this != &other) {
      release();
      rx_ = std::move(other.rx_);
      order_ = std::move(other.order_);
      workers_ = std::move(other.workers_);
      next_pos_ = other.next_pos_;
      buffer_ = std::move(other.buffer_);
      done_ = other.done_;
      failed_ = other.failed_;
    }
    return *this;
  }
  ~OrderedStream() { release(); }

  // The next page's result in page order; nothing at the end and after an error was handed out.
  // Blocks while the next page is being computed.
  std::optional<Entry> next() {
    if (failed_ || !rx_) return std::nullopt;
    while (next_pos_ < order_.size()) {
      if (auto it = buffer_.find(next_pos_); it != buffer_.end()) {
        Entry entry{order_[next_pos_], std::move(it->second)};
        buffer_.erase(it);
        ++next_pos_;
        rx_->release_through(next_pos_);
        if (!entry.result) {
          failed_ = true;
          rx_->cancel();
        }
        return entry;
      }
      if (done_) {
        // Every worker has ended and this page's result never came (the run was cancelled from
        // outside): an end here would pass for a complete document.
        failed_ = true;
        rx_->cancel();
        const std::size_t page_index = order_[next_pos_];
        return Entry{page_index, fail(PdfError::decode_error(fmt::format(
                                     "no result for page {}: the stream was stopped",
                                     page_index)))};
      }
      if (std::optional<typename ResultPipeline<R>::Item> item = rx_->receive()) {
        buffer_.insert_or_assign(item->position, std::move(item->result));
      } else {
        done_ = true;
      }
    }
    return std::nullopt;
  }

  const std::vector<std::size_t>& order() const { return order_; }
  std::size_t next_pos() const { return next_pos_; }
  bool done() const { return done_; }
  bool failed() const { return failed_; }
  // Results received ahead of their turn.
  std::size_t buffered() const { return buffer_.size(); }
  // Tells the workers to stop (also done by dropping the stream).
  void cancel() {
    if (rx_) rx_->cancel();
  }
  const std::shared_ptr<ResultPipeline<R>>& pipeline() const { return rx_; }
  // Tells the workers to stop and waits until each has ended and let go of what they share.
  // The stream hands out nothing more.
  void stop_and_join() {
    cancel();
    failed_ = true;
    if (workers_) workers_->wait();
  }

 private:
  void release() {
    if (rx_) {
      rx_->cancel();
      rx_->close_receiver();
    }
  }

  std::shared_ptr<ResultPipeline<R>> rx_;
  std::vector<std::size_t> order_;
  std::size_t next_pos_ = 0;
  std::map<std::size_t, Result<R>> buffer_;  // by position
  bool done_ = false;
  bool failed_ = false;
  std::shared_ptr<ThreadLatch> workers_;
};

// The job of one position: `job(arena, position)`, called on a worker thread with that worker's
// arena. Called concurrently from several workers, so it only reads what it shares.
template <class R>
using PositionJob = std::function<Result<R>(PageArena&, std::size_t)>;

// Starts min(threads, order.size()) workers over the positions of `order` and returns the
// consumer's stream at once. The workers are registered stream threads (StreamRegistry), taken
// from the process's worker budget; the last one to end releases what they share. Fails with a
// DecodeError when not even one worker can be started (nothing keeps running then).
template <class R>
Result<OrderedStream<R>> start_ordered_stream(std::vector<std::size_t> order, std::size_t threads,
                                              PositionJob<R> job) {
  const std::size_t workers = std::min(threads == 0 ? 1 : threads, order.size());
  auto pipeline = std::make_shared<ResultPipeline<R>>(order.size(), kWindowPerWorker * workers);
  if (workers == 0) {
    return OrderedStream<R>(std::move(pipeline), std::move(order));
  }
  pipeline->add_senders(workers);
  auto shared_job = std::make_shared<const PositionJob<R>>(std::move(job));
  std::weak_ptr<ResultPipeline<R>> weak = pipeline;
  const std::function<void()> cancel = [weak] {
    if (auto p = weak.lock()) p->cancel();
  };
  auto running = std::make_shared<ThreadLatch>();
  const ThreadSpawner spawn = [&cancel, &running](std::function<void()> run) {
    running->add();
    std::optional<std::string> failure = StreamRegistry::instance().try_spawn(
        cancel, [running, run = std::move(run)]() mutable {
          run();
          // What the workers share goes before the stream counts them as ended.
          run = nullptr;
          running->remove();
        });
    if (failure) running->remove();
    return failure;
  };
  KD_TRY_VOID(start_pool_threads(
      workers, [pipeline, shared_job] { run_pipeline_worker(*pipeline, *shared_job); }, cancel,
      WorkerBudget::process(), spawn));
  return OrderedStream<R>(std::move(pipeline), std::move(order), std::move(running));
}

}  // namespace kordune
