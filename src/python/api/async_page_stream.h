// The asynchronous page stream: `async for page in extract_pages_async(data)`.
//
// A forwarding thread reads the core page stream (pages in page order, laid out by its workers)
// and sends each result into a hand-off queue of 50 entries. Every `__anext__` hands out an
// awaitable (page_awaitable.h) that, once awaited, waits in the queue's line; when its turn
// comes its task is woken on the loop's thread, and takes the page as it resumes. Nothing waits
// on the loop's thread, and nothing polls.
//
// A page leaves the stream only when the awaiting code receives it: a cancellation at any moment
// leaves it for the next `__anext__`. The stream closes at its end, on `aclose`, and when an
// exception reaches the code awaiting it (a failed page's, or one a signal handler or the loop
// raised while the page was handed over).
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>

#include "core/api/page_stream.h"
#include "python/values/bound_class.h"
#include "python/values/module_builder.h"

namespace kordune::python {

namespace py = pybind11;

struct AsyncPageSource;

// PyAsyncPageStream, the Python class AsyncPageStream (handed out, not named by the module).
struct PyAsyncPageStream {
  using bound_value_tag = BoundValueTag;

  explicit PyAsyncPageStream(std::shared_ptr<AsyncPageSource> shared);
  PyAsyncPageStream(const PyAsyncPageStream&) = delete;
  PyAsyncPageStream& operator=(const PyAsyncPageStream&) = delete;
  // Sets the cancel flag: the forwarding thread and the core workers stop. Awaitables still
  // pending keep what they share. Holds the interpreter lock.
  ~PyAsyncPageStream();

  int traverse(visitproc visit, void* arg) const;
  void clear();

  std::shared_ptr<AsyncPageSource> source;
};

// Starts the forwarding thread over `core` and returns a new AsyncPageStream object. Holds the
// interpreter lock. ValueError "failed to spawn thread" when the thread cannot be started.
py::object start_async_page_stream(PageStream core);

// Registers the class AsyncPageStream (kept out of the module's namespace).
void add_async_page_stream_class(ModuleBuilder& builder);

// Registers that class, then async_runtime_poc, extract_pages_async and
// extract_pages_async_from_document, in this order.
void add_async_page_stream(ModuleBuilder& builder);

// Entries waiting in a stream's queue (for the tests).
std::size_t queued_pages(py::handle stream);

}  // namespace kordune::python
