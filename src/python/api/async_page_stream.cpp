#include "python/api/async_page_stream.h"

#include <atomic>
#include <exception>
#include <optional>
#include <utility>

#include "core/api/stream_registry.h"
#include "python/api/async_runtime.h"
#include "python/api/handoff_queue.h"
#include "python/layout/page.h"
#include "python/values/args.h"
#include "python/values/errors.h"

namespace kordune::python {

namespace {

constexpr std::size_t kQueueCapacity = 50;

using PageResult = Result<LTPage>;
using PageQueue = HandoffQueue<PageResult>;

}  // namespace

struct AsyncPageSource {
  // The receiving end, with the line of pending awaitables; its sending end is the forwarding
  // thread's.
  PageQueue queue{kQueueCapacity};
  // Once set, every new __anext__ ends the iteration.
  std::atomic<bool> done{false};
  // Once set, the forwarding thread stops.
  std::atomic<bool> cancel_flag{false};
  // The core stream's workers, stopped at once by cancel() rather than when the forwarding
  // thread next gets a page. Set before the forwarding thread starts.
  std::weak_ptr<ResultPipeline<LTPage>> core;

  bool cancelled() const { return cancel_flag.load(); }
  void cancel() {
    cancel_flag.store(true);
    if (std::shared_ptr<ResultPipeline<LTPage>> pipeline = core.lock()) pipeline->cancel();
    queue.stop();
  }
};

namespace {

// One awaitable's turn at the queue: the entry it was given (nothing meaning the end), which
// goes back to the front of the queue unless it was used. Ends the turn at the latest when it
// is destroyed, so a delivery that never runs (its loop was closed) loses no page.
class Turn {
 public:
  Turn(std::shared_ptr<AsyncPageSource> source, std::optional<PageResult> entry)
      : source_(std::move(source)), entry_(std::move(entry)) {}
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;
  ~Turn() { finish(); }

  std::optional<PageResult> take() {
    used_ = true;
    return std::move(entry_);
  }

  void finish() {
    if (!source_) return;
    std::shared_ptr<AsyncPageSource> source = std::move(source_);
    source->queue.done_with(used_ ? std::nullopt : std::move(entry_));
  }

 private:
  std::shared_ptr<AsyncPageSource> source_;
  std::optional<PageResult> entry_;
  bool used_ = false;
};

// The exception object of a failed page: ValueError "Failed to extract pages: ...".
py::object page_error(const PdfError& error) {
  try {
    raise_pdf_error(kExtractPagesFailed, error);
  } catch (py::builtin_exception& raised) {
    raised.set_error();
  }
  return py::error_already_set().value();
}

// Completes an awaitable's future with its turn's entry, on the loop's thread.
class Delivery {
 public:
  Delivery(std::shared_ptr<AsyncPageSource> source, std::optional<PageResult> entry,
           LockedRef future)
      : source_(source), turn_(std::move(source), std::move(entry)), future_(std::move(future)) {}

  void run() {
    py::handle future = future_.get();
    // Handlers of signals that came since the loop last ran Python code run here, before the
    // page is taken: otherwise they would run inside set_result, once the page is in the
    // future, where one that cancels the awaiting task (Ctrl-C under asyncio.run) drops the
    // page and one that raises keeps the task from ever waking.
    if (PyErr_CheckSignals() != 0) {
      py::error_already_set raised;
      close(future);
      throw raised;
    }
    try {
      // A cancelled awaitable takes nothing: the entry goes back for the next __anext__.
      if (!future.attr("done")().cast<bool>()) settle(future);
    } catch (py::error_already_set& error) {
      // A handler's exception (KeyboardInterrupt) goes on to the loop, which stops.
      if (!error.matches(PyExc_Exception)) throw;
      fail(future, error);
    }
    turn_.finish();
  }

 private:
  void settle(py::handle future) {
    std::optional<PageResult> entry = turn_.take();
    if (!entry) {
      source_->done.store(true);
      future.attr("set_exception")(py::handle(PyExc_StopAsyncIteration));
    } else if (!*entry) {
      source_->cancel();
      source_->done.store(true);
      future.attr("set_exception")(page_error(entry->error()));
    } else {
      future.attr("set_result")(ltpage_to_py(std::move(**entry)));
    }
  }

  // A signal handler raised before the page was taken: as a table stream's interrupted step,
  // this one delivers nothing and the stream is closed. The awaitable is cancelled, so that a
  // task that awaits it on a loop run again does not wait for ever.
  void close(py::handle future) {
    source_->cancel();
    source_->done.store(true);
    turn_.finish();
    try {
      future.attr("cancel")();
    } catch (py::error_already_set&) {
      // The handler's exception is the one to raise.
    }
  }

  // Wrapping the page failed (no memory): the awaitable gets that error.
  static void fail(py::handle future, py::error_already_set& error) {
    try {
      if (!future.attr("done")().cast<bool>()) future.attr("set_exception")(error.value());
    } catch (py::error_already_set&) {
      // Nothing more can be told to this awaitable.
    }
  }

  std::shared_ptr<AsyncPageSource> source_;
  Turn turn_;
  LockedRef future_;
};

// A pending __anext__ in the queue's line. Served on whichever thread makes its turn come (the
// forwarding thread, or a loop's thread that ended a turn or asked for a queued page); it only
// hands the scheduling of its delivery to the run time.
class PageWaiter final : public PageQueue::Taker {
 public:
  PageWaiter(AsyncRuntime& runtime, std::shared_ptr<AsyncPageSource> source, py::object loop,
             py::object future)
      : runtime_(runtime),
        source_(std::move(source)),
        loop_(std::move(loop)),
        future_(std::move(future)) {}

  void serve(std::optional<PageResult> entry) override {
    // Served once: what it holds moves on, and this thread keeps no share of it, so nothing
    // Python is ever dropped here.
    runtime_.dispatch([delivery = std::make_shared<Delivery>(std::move(source_), std::move(entry),
                                                             std::move(future_)),
                       loop = std::move(loop_)]() mutable {
      py::object callback = py::cpp_function([delivery] { delivery->run(); });
      // A closed loop refuses it; the delivery's turn then ends as it is dropped, the entry
      // going back to the queue.
      call_soon_threadsafe(loop.get(), std::move(callback));
    });
  }

 private:
  AsyncRuntime& runtime_;
  std::shared_ptr<AsyncPageSource> source_;
  LockedRef loop_;
  LockedRef future_;
};

// A done-callback that takes a cancelled awaitable out of the line before its turn.
py::object withdraw_on_cancel(const std::shared_ptr<AsyncPageSource>& source,
                              const std::shared_ptr<PageWaiter>& waiter) {
  return py::cpp_function([source = std::weak_ptr<AsyncPageSource>(source),
                           waiter = std::weak_ptr<PageWaiter>(waiter)](py::handle future) {
    try {
      if (!future.attr("cancelled")().cast<bool>()) return;
    } catch (py::error_already_set&) {
      return;
    }
    std::shared_ptr<AsyncPageSource> shared = source.lock();
    std::shared_ptr<PageWaiter> pending = waiter.lock();
    if (!shared || !pending) return;
    // Dropped here, holding the interpreter lock.
    std::shared_ptr<PageQueue::Taker> withdrawn = shared->queue.withdraw(pending.get());
  });
}

py::object anext(py::handle self) {
  const std::shared_ptr<AsyncPageSource>& source = value_of<PyAsyncPageStream>(self).source;
  py::object loop = running_loop();
  AsyncRuntime& runtime = AsyncRuntime::instance();
  py::object future = loop.attr("create_future")();
  if (source->done.load()) {
    future.attr("set_exception")(py::handle(PyExc_StopAsyncIteration));
    return future;
  }
  auto waiter = std::make_shared<PageWaiter>(runtime, source, loop, future);
  future.attr("add_done_callback")(withdraw_on_cancel(source, waiter));
  source->queue.wait(std::move(waiter));
  return future;
}

py::object aclose(py::handle self) {
  const std::shared_ptr<AsyncPageSource>& source = value_of<PyAsyncPageStream>(self).source;
  py::object loop = running_loop();
  source->cancel();
  source->done.store(true);
  py::object future = loop.attr("create_future")();
  future.attr("set_result")(py::none());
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
  if (source) source->cancel();
}

py::object start_async_page_stream(PageStream core) {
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
  py::class_<PyAsyncPageStream> cls(builder.module(), "AsyncPageStream", py::is_final(),
                                    kClassDoc);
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
}

std::size_t queued_pages(py::handle stream) {
  return value_of<PyAsyncPageStream>(stream).source->queue.queued();
}

}  // namespace kordune::python
