// The awaitable that AsyncPageStream.__anext__ hands out (Python class AsyncPageAwaitable, kept
// out of the module's namespace).
//
// Awaiting it puts a claim in its stream's line (page_claim.h) and waits on a future of the
// caller's event loop that only wakes the task; the page is taken when the task resumes, so a
// cancellation at any moment before that leaves the page for the next __anext__, as an
// asyncio.Queue leaves its item. An awaitable that is never awaited claims nothing.
//
// What ends the await:
// - the page, a failed page's ValueError (the stream closes), or StopAsyncIteration at the end;
// - CancelledError: the page stays in the stream;
// - any other exception thrown into the await (a signal handler's, KeyboardInterrupt, or the
//   loop's refusal to queue the wake-up): it reaches the awaiting code and closes the stream,
//   as an interrupted step closes a table stream.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <memory>

#include "python/api/async_page_source.h"
#include "python/values/bound_class.h"
#include "python/values/module_builder.h"

namespace kordune::python {

namespace py = pybind11;

class PageClaim;

struct PyPageAwaitable {
  using bound_value_tag = BoundValueTag;

  // On the loop's thread; `loop` is the running loop.
  PyPageAwaitable(std::shared_ptr<AsyncPageSource> source, py::object loop);
  PyPageAwaitable(const PyPageAwaitable&) = delete;
  PyPageAwaitable& operator=(const PyPageAwaitable&) = delete;
  // Gives up a claim still waiting (its entry goes back). Holds the interpreter lock.
  ~PyPageAwaitable();

  int traverse(visitproc visit, void* arg) const;
  void clear();

  enum class Step { kFresh, kWaiting, kFinished };

  std::shared_ptr<AsyncPageSource> source;
  py::object loop;
  py::object wakeup;     // a future of `loop`, completed (with None) to wake the task
  py::object wait_iter;  // wakeup.__await__() while waiting
  std::shared_ptr<PageClaim> claim;
  Step step = Step::kFresh;
  bool cancelled = false;
};

// Registers the class AsyncPageAwaitable (kept out of the module's namespace).
void add_page_awaitable_class(ModuleBuilder& builder);

// A new awaitable for the next page of `source`, on the running loop `loop`.
py::object make_page_awaitable(std::shared_ptr<AsyncPageSource> source, py::object loop);

}  // namespace kordune::python
