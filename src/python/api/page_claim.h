// PageClaim: the place of one awaited __anext__ at its stream's queue.
//
// A claim waits in the queue's line; when its turn comes it is served the next entry (a page, a
// failed page, or nothing for the end), which it keeps, and its awaiting task is woken on its
// event loop. The entry leaves the stream only when that task resumes and takes it; a claim
// given up before (its task cancelled at any moment, its awaitable dropped or collected, its
// loop closed) puts the entry back at the front of the queue for the next __anext__, whatever
// loop that runs on. Taking or giving up the entry frees the queue for the next claim, so
// awaitables receive consecutive pages in the order they started waiting.
//
// Waking goes through the loop's call_soon_threadsafe:
// - The queued wake-up does nothing until that call has returned: a loop that raises after it
//   queued the callback may run it first, and the awaiting code must meet that exception, not
//   the page. A wake-up that ran too early is queued again, through asyncio's own queueing.
// - A wake-up the loop drops without running it (an exception raised as the loop takes it, or a
//   loop that discards it) is queued again, at once the first time and after growing pauses
//   when the loop keeps dropping it, so that such a loop costs no busy waiting. So is the
//   awaiting task's own wake-up, which completing the future queues. A closed loop runs nothing
//   more: its claim gives its entry back.
// - A loop that refuses to queue it hands the refusal to the claim, and the wake-up is queued
//   through asyncio's own thread-safe queueing, so that the refusal reaches the awaiting code.
//
// The claim's Python references belong to its awaitable, which shows them to the cycle
// collector (a task that nobody can wake any more is collected, and gives its entry back).
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>
#include <optional>

#include "python/api/async_page_source.h"
#include "python/api/async_runtime.h"

namespace kordune::python {

namespace py = pybind11;

class WakeCall;

class PageClaim final : public PageQueue::Taker, public std::enable_shared_from_this<PageClaim> {
 public:
  // On the loop's thread, holding the interpreter lock; `wakeup` is a future of `loop` that the
  // awaiting task waits on.
  PageClaim(std::shared_ptr<AsyncPageSource> source, py::object loop, py::object wakeup);

  // Any thread (the queue's): keeps the entry and has the awaiting task woken.
  void serve(std::optional<PageResult> entry) override;

  // The rest holds the interpreter lock.

  // The claim's turn came and its entry is still here (the task may take it).
  bool served() const;
  // The entry went back to the stream because the claim's loop was closed.
  bool given_back() const;
  // Takes the entry (nothing meaning the end) and frees the queue for the next claim; null
  // when the claim was not served.
  std::optional<std::optional<PageResult>> take();
  // Gives the claim up: out of the line, or its entry back to the front of the queue. An
  // exception meant for it goes to the stream's next __anext__ unless `drop_failure`.
  void abandon(bool drop_failure);
  // Lets go of the Python references without touching the queue (a forked child's claim on its
  // parent's stream, whose locks may have been copied held).
  void release();

  // Waking could not be scheduled: the awaiting code is to get `failure` instead of the entry.
  void fail(py::handle failure);
  // The exception meant for the claim, taken; null when none.
  py::object take_failure();

  // Completes the wake-up future, on the loop's thread. `as_callback`: run by the loop.
  void wake(bool as_callback);
  // Queues the wake-up on the loop (see the file comment).
  void schedule_wake();
  // The loop let go of a queued wake-up without running it: it is queued again.
  void wake_dropped();
  // The loop let go of the awaiting task's own wake-up (queued when the future completed)
  // without running it: it is queued again, or the entry given back when the loop is closed.
  void resume_dropped(py::object fn, py::object context);

  // The references the awaitable shows the cycle collector.
  int traverse(visitproc visit, void* arg) const;

 private:
  enum class State { kInLine, kServed, kAbandoned, kGivenBack, kFinished };
  void give_up(State as, bool drop_failure);
  void queue_again(const py::object& loop, const py::object& callback, WakeCall& call,
                   bool accepted);
  DroppedCallback on_resume_dropped();
  void resume_again(const py::object& fn, const py::object& context);
  // Runs `again` on the runtime after the pause that `drops_` asks for.
  void after_pause(AsyncRuntime::Task again);
  void hand_on(const py::object& failure, bool as_callback);

  AsyncRuntime& runtime_;
  std::shared_ptr<AsyncPageSource> source_;
  LockedRef loop_;
  LockedRef wakeup_;
  LockedRef failure_;
  unsigned long loop_thread_;
  // Wake-ups dropped in a row (under the interpreter lock): the pause before the next one.
  unsigned drops_ = 0;

  mutable std::mutex mutex_;  // state_ and entry_: serve() may run on any thread
  State state_ = State::kInLine;
  std::optional<PageResult> entry_;
};

}  // namespace kordune::python
