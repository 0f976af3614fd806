// The awaitable that AsyncPageStream.__anext__ hands out (Python class AsyncPageAwaitable, kept
// out of the module's namespace).
//
// Awaiting it puts a claim in its stream's line (page_claim.h) and waits on a future of the
// awaiting event loop that only wakes the task; the page is taken when the task resumes, so a
// cancellation at any moment before that leaves the page for the next __anext__, as an
// asyncio.Queue leaves its item. An awaitable that is never awaited claims nothing, and one
// made after the end raises StopAsyncIteration only when awaited (dropped, it says nothing).
//
// It belongs to the loop that first awaits it, whichever loop ran when __anext__ was called.
// Like a coroutine, it is awaited once: a second await while the first waits is refused, and so
// is a step taken under another loop; either fails that await alone, and the page stays. The
// awaiting task itself may ask for the iterator again (anext() with a default does, at each
// step, under Python 3.11), and gets it.
//
// What ends the await:
// - the page, a failed page's ValueError (the stream closes), or StopAsyncIteration at the end;
// - CancelledError: the page stays in the stream;
// - RuntimeError when its loop was closed while it waited (the page went back to the stream),
//   or when the stream was made by the process this one was forked from, at any moment of the
//   await (a child forked while it waited settles it to say so, and wakes an asyncio loop:
//   forked_loop_wake.h);
// - any other exception thrown into the await (a signal handler's, KeyboardInterrupt, or the
//   loop's refusal to queue the wake-up): it reaches the awaiting code and closes the stream,
//   as an interrupted step closes a table stream;
// - once the interpreter exits, CancelledError in a daemon thread (whose loop then raises
//   SystemExit), or ValueError "Failed to extract pages: the interpreter is shutting down" in
//   another (the stream closes), as for the blocking calls that the exit hook stops.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <memory>

#include "python/api/async_page_source.h"
#include "python/values/awaited_return.h"
#include "python/values/bound_class.h"
#include "python/values/module_builder.h"

namespace kordune::python {

namespace py = pybind11;

class PageClaim;

struct PyPageAwaitable {
  using bound_value_tag = BoundValueTag;

  explicit PyPageAwaitable(std::shared_ptr<AsyncPageSource> source);
  PyPageAwaitable(const PyPageAwaitable&) = delete;
  PyPageAwaitable& operator=(const PyPageAwaitable&) = delete;
  // Gives up a claim still waiting (its entry goes back). Holds the interpreter lock.
  ~PyPageAwaitable();

  int traverse(visitproc visit, void* arg) const;
  void clear();

  enum class Step { kFresh, kWaiting, kFinished };

  std::shared_ptr<AsyncPageSource> source;
  PyObject* self = nullptr;  // its Python object (borrowed), once it has been awaited
  py::object loop;       // the loop that first awaited it
  py::object wakeup;     // a future of `loop`, completed (with None) to wake the task
  py::object wait_iter;  // wakeup.__await__() while waiting
  py::object task;       // the task that awaits it: None when it is stepped by hand
  std::shared_ptr<PageClaim> claim;
  Step step = Step::kFresh;
  bool cancelled = false;
  // Set when the exit hook woke it: the hook waits until it has raised (and its thread
  // unwound).
  AwaitedReturn exit_return;
};

// Registers the class AsyncPageAwaitable (kept out of the module's namespace).
void add_page_awaitable_class(ModuleBuilder& builder);

// Registers, once per process (a child inherits them), the fork hooks that settle in the child
// the awaits of streams made by its parent, and wake its loop (forked_loop_wake.h). Called when
// a stream is made: a fork may come before its first await. Holds the interpreter lock.
void wake_waiting_awaitables_after_forks();

// A new awaitable for the next page of `source`.
py::object make_page_awaitable(std::shared_ptr<AsyncPageSource> source);

// The module's exit hook, holding the interpreter lock: every awaitable waiting under an event
// loop that runs in another thread is woken. Resumed, it raises as a blocking call the hook has
// stopped does (end_call_stopped_at_exit), so that the loop's thread unwinds; so does every
// await started later on a thread other than this one.
void wake_awaitables_at_exit();

}  // namespace kordune::python
