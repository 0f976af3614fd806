#include "python/api/async_page_stream.h"

#include <exception>
#include <optional>
#include <utility>

#include "core/api/stream_registry.h"
#include "python/api/async_page_source.h"
#include "python/api/forked_loop_wake.h"
#include "python/api/page_awaitable.h"
#include "python/values/args.h"
#include "python/values/errors.h"
#include "python/values/python_call.h"

namespace kordune::python {

namespace {

py::object anext(py::handle self) {
  const std::shared_ptr<AsyncPageSource>& source = value_of<PyAsyncPageStream>(self).source;
  // First: in a child forked inside a running loop, asyncio finds no loop running (it was the
  // parent's), and the reason the stream cannot be read is the fork.
  if (source->foreign()) {
    own_wake_up_of_this_threads_loop();
    PyErr_SetString(PyExc_RuntimeError, kStreamOfParentProcess);
    throw py::error_already_set();
  }
  running_loop();  // asyncio's RuntimeError when no loop runs here
  // Also at the end: the awaitable raises StopAsyncIteration when awaited, and says nothing
  // when dropped unawaited.
  return make_page_awaitable(source);
}

py::object aclose(py::handle self) {
  const std::shared_ptr<AsyncPageSource>& source = value_of<PyAsyncPageStream>(self).source;
  py::object loop = running_loop();
  source->close();
  py::object future = call_python_method(loop, "create_future");
  call_python_method(future, "set_result", {py::none()});
  return future;
}

// The forwarding thread: the core stream's results, in page order, into the queue.
void forward_pages(std::shared_ptr<PageStream>& stream, AsyncPageSource& source) noexcept {
  try {
    while (std::optional<PageStream::Entry> entry = stream->next()) {
      if (source.cancelled()) break;
      const bool failed = !entry->result;
      if (!source.queue.send(std::move(entry->result))) break;
      if (failed) break;
    }
  } catch (const std::exception&) {
    // No memory: the reader learns of it rather than meeting an end that looks complete.
    try {
      source.queue.send(fail(PdfError::decode_error("out of memory")));
    } catch (const std::exception&) {
    }
  }
  stream.reset();  // the core workers stop
  source.queue.close();
}

constexpr const char* kClassDoc =
    "Layout pages of a document for `async for`, laid out on worker threads.";

}  // namespace

PyAsyncPageStream::PyAsyncPageStream(std::shared_ptr<AsyncPageSource> shared)
    : source(std::move(shared)) {}

PyAsyncPageStream::~PyAsyncPageStream() {
  if (!source) return;
  source->cancel();
  // Under the interpreter lock (Python frees the object): an exception kept for the next
  // __anext__ is let go of here, as nobody can call that any more.
  source->stream_alive = false;
  source->interrupted.reset();
}

int PyAsyncPageStream::traverse(visitproc visit, void* arg) const {
  // The exception kept for the next __anext__ is the stream object's (its release drops it).
  if (source) Py_VISIT(source->interrupted.get().ptr());
  return 0;
}

void PyAsyncPageStream::clear() {
  if (source) source->interrupted.reset();
}

py::object start_async_page_stream(PageStream core) {
  // Before anything of the stream exists in this process, so that a fork at any moment of its
  // life (before its first await included) leaves the child's loop its own wake-up.
  wake_waiting_awaitables_after_forks();
  auto source = std::make_shared<AsyncPageSource>();
  source->core = core.pipeline();
  auto stream = std::make_shared<PageStream>(std::move(core));
  Result<void> spawned = StreamRegistry::instance().spawn(
      [weak = std::weak_ptr<AsyncPageSource>(source)] {
        if (std::shared_ptr<AsyncPageSource> shared = weak.lock()) shared->cancel();
      },
      [stream, source]() mutable { forward_pages(stream, *source); });
  if (!spawned) raise_value("failed to spawn thread");
  return py::cast(std::make_unique<PyAsyncPageStream>(std::move(source)));
}

void add_async_page_stream_class(ModuleBuilder& builder) {
  py::class_<PyAsyncPageStream> cls(builder.module(), "AsyncPageStream",
                                    gc_support<PyAsyncPageStream>(), py::is_final(), kClassDoc);
  cls.def(
      "__aiter__",
      [](py::object self) {
        value_of<PyAsyncPageStream>(self);
        return self;
      },
      "__aiter__(self)\n--\n\n");
  cls.def("__anext__", &anext, "__anext__(self)\n--\n\n");
  cls.def("aclose", &aclose, "aclose(self)\n--\n\n");
  builder.add_hidden_class(std::move(cls));
  add_page_awaitable_class(builder);
}

std::size_t queued_pages(py::handle stream) {
  return value_of<PyAsyncPageStream>(stream).source->queue.queued();
}

}  // namespace kordune::python
