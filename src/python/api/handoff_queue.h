// HandoffQueue<T>: a bounded queue from one sending thread, which may block, to receivers that
// must never block (the awaitables of an asyncio loop).
//
// A receiver does not wait for an item: it puts a Taker in line and is called back with the
// item when its turn comes. Takers are served one at a time, first come, first served: the
// served taker holds the queue, like an asynchronous lock, until it reports `done_with`, and an
// item it could not hand on (its awaitable was cancelled) goes back to the front of the queue,
// so the next taker gets it and no item is lost or reordered.
//
// Nothing here touches Python; takers are called outside the lock.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kordune::python {

template <class T>
class HandoffQueue {
 public:
  class Taker {
   public:
    virtual ~Taker() = default;
    // The taker's turn: an item, or nothing when the queue is closed and empty. Called once, on
    // the thread that made the turn come, which must not be kept waiting.
    virtual void serve(std::optional<T> item) = 0;
  };

  explicit HandoffQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
  HandoffQueue(const HandoffQueue&) = delete;
  HandoffQueue& operator=(const HandoffQueue&) = delete;

  // ---- The sender.

  // Queues `item`, waiting while `capacity` items are queued. False, with the item dropped,
  // once the queue is stopped.
  bool send(T item) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return stopped_ || items_.size() < capacity_; });
    if (stopped_) return false;
    items_.push_back(std::move(item));
    serve_next(lock);
    return true;
  }

  // The sender is gone: after the queued items, every taker is served nothing.
  void close() {
    std::unique_lock lock(mutex_);
    closed_ = true;
    serve_next(lock);
  }

  // Nobody wants further items: a waiting send and every later one fail. Items already queued
  // stay for the takers in line.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    not_full_.notify_all();
  }

  // ---- Receivers.

  // Puts `taker` in line; it is served at once when the queue is free and has something to give.
  void wait(std::shared_ptr<Taker> taker) {
    std::unique_lock lock(mutex_);
    line_.push_back(std::move(taker));
    serve_next(lock);
  }

  // Takes a taker that has not been served out of the line and hands it back (for the caller to
  // drop); null when it is not in line.
  std::shared_ptr<Taker> withdraw(const Taker* taker) {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(line_.begin(), line_.end(),
                           [&](const std::shared_ptr<Taker>& t) { return t.get() == taker; });
    if (it == line_.end()) return nullptr;
    std::shared_ptr<Taker> out = std::move(*it);
    line_.erase(it);
    return out;
  }

  // The served taker has finished with its turn; `unused` is the item it could not hand on,
  // which goes back to the front. Serves the next taker.
  void done_with(std::optional<T> unused) {
    std::unique_lock lock(mutex_);
    if (unused) items_.push_front(std::move(*unused));
    holding_ = false;
    serve_next(lock);
  }

  std::size_t queued() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }
  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return line_.size();
  }

 private:
  // Serves the first taker in line when nobody holds the queue and there is an item or the end
  // to give; the lock is given up for the call.
  void serve_next(std::unique_lock<std::mutex>& lock) {
    if (holding_ || line_.empty() || (items_.empty() && !closed_)) return;
    std::shared_ptr<Taker> taker = std::move(line_.front());
    line_.pop_front();
    std::optional<T> item;
    if (!items_.empty()) {
      item.emplace(std::move(items_.front()));
      items_.pop_front();
      not_full_.notify_one();
    }
    holding_ = true;
    lock.unlock();
    taker->serve(std::move(item));
  }

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable not_full_;
  std::deque<T> items_;
  std::deque<std::shared_ptr<Taker>> line_;
  bool holding_ = false;  // a served taker has not reported done_with yet
  bool closed_ = false;
  bool stopped_ = false;
};

}  // namespace kordune::python
