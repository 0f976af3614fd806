// The asynchronous page stream: `async for page in extract_pages_async(data)`.
//
// A forwarding thread reads the core page stream (pages in page order, laid out by its workers)
// and sends each result into a hand-off queue of 50 entries. Every `__anext__` returns a future
// of the running event loop and puts a taker in the queue's line; when its turn comes, the async
// run time schedules the delivery on the loop's thread, which wraps the page into an LTPage and
// completes the future. Nothing waits on the loop's thread, and nothing polls.
//
// A cancelled `__anext__` never consumes a page: it leaves the line, or, when its page was
// already on the way, the delivery puts the page back at the front for the next `__anext__`.
// An exception raised while a delivery is scheduled or runs (a signal handler's, Ctrl-C's
// KeyboardInterrupt, or one from the loop's call_soon_threadsafe) closes the stream, as an
// interrupted step closes a table stream: that delivery hands over the exception instead of
// its page, so that it reaches the code awaiting the stream. The future is completed with its
// done callbacks taken off and queued first, so that no handler can run between the two halves
// of the completion and leave the awaiting task asleep.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>

#include "core/api/page_stream.h"
#include "python/values/bound_class.h"
#include "python/values/module_builder.h"

namespace kordune::python {

namespace py = pybind11;

// What a stream object, its pending awaitables and its forwarding thread share.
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
