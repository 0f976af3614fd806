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

  // An exception that interrupted a delivery whose awaitable was no longer waiting (it had
  // been cancelled): the next __anext__ raises it. Read and written under the interpreter
  // lock, and kept only while the stream object exists (its release drops it), so that it is
  // never let go of on a thread without the lock.
  LockedRef interrupted;
  bool stream_alive = true;

  bool cancelled() const { return cancel_flag.load(); }
  void cancel() {
    cancel_flag.store(true);
    if (std::shared_ptr<ResultPipeline<LTPage>> pipeline = core.lock()) pipeline->cancel();
    queue.stop();
  }
  // Closes the stream: the forwarding thread and the workers stop, and every new __anext__
  // ends the iteration (after raising `interrupted`, if set).
  void close() {
    cancel();
    done.store(true);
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

// Completes an awaitable's future with its turn's entry, on the loop's thread: as the loop's
// callback, or at once when the callback could not be queued.
//
// An exception raised while the delivery is scheduled or runs (by a signal handler, or by the
// loop's call_soon_threadsafe) closes the stream, as an interrupted step closes a table stream:
// the awaitable gets that exception instead of a page, so that it reaches the code awaiting
// the stream (KeyboardInterrupt for Ctrl-C), and the entry goes back to the queue. When the
// awaitable no longer waits (it was cancelled), the next __anext__ raises the exception.
class Delivery {
 public:
  Delivery(std::shared_ptr<AsyncPageSource> source, std::optional<PageResult> entry,
           LockedRef loop, LockedRef future, LockedRef own_callback)
      : source_(source),
        turn_(std::move(source), std::move(entry)),
        loop_(std::move(loop)),
        future_(std::move(future)),
        own_callback_(std::move(own_callback)) {}

  py::handle loop() const { return loop_.get(); }

  // The loop's callback.
  void run() { deliver(true); }
  // On the loop's thread, when the callback could not be queued.
  void run_now() { deliver(false); }

  // Scheduling the delivery raised `raised`: the stream closes, and the awaitable is to get
  // `raised` instead of its entry.
  void interrupt(const py::error_already_set& raised) {
    if (!failure_.get()) failure_ = LockedRef(raised.value());
    source_->close();
  }

 private:
  void deliver(bool as_callback) {
    py::object stray;  // an exception no awaitable waits for
    if (!finished_) {
      finished_ = true;
      // Handlers of signals that came since the loop last ran Python code run here, before
      // the entry is taken: what they raise is handed over instead of it.
      if (!failure_.get() && PyErr_CheckSignals() != 0) interrupt(py::error_already_set());
      py::handle future = future_.get();
      if (failure_.get()) {
        py::object failure = take_failure();
        // Should another handler raise meanwhile, its exception goes in and this one on.
        stray = !pending(future) || complete(future, failure, true) ? failure : py::object();
      } else if (pending(future)) {
        // A cancelled awaitable takes nothing: the entry goes back for the next __anext__.
        settle(future);
      }
      turn_.finish();
    } else if (failure_.get()) {
      // Interrupted after it had run (its callback queued twice, and run first).
      stray = take_failure();
    }
    if (stray) hand_on(stray, as_callback);
  }

  // Hands the awaitable its turn's entry (a handler's exception instead, should one raise
  // meanwhile: the page, the end or the failed page's error is then dropped, the stream being
  // closed).
  void settle(py::handle future) {
    std::optional<PageResult> entry = turn_.take();
    if (!entry) {
      source_->done.store(true);
      complete(future, py::reinterpret_borrow<py::object>(PyExc_StopAsyncIteration), true);
      return;
    }
    if (!*entry) {
      source_->close();
      complete(future, page_error(entry->error()), true);
      return;
    }
    py::object page;
    try {
      page = ltpage_to_py(std::move(**entry));
    } catch (py::error_already_set& error) {
      // Wrapping the page failed (no memory): the awaitable gets that error.
      complete(future, error.value(), true);
      return;
    }
    complete(future, page, false);
  }

  // Completes the awaitable; true when a handler raised meanwhile, whose exception the
  // awaitable then got instead of `value`, and the stream is closed.
  bool complete(py::handle future, const py::object& value, bool is_exception) {
    if (!complete_future(loop_.get(), future, own_callback_.get(), value, is_exception)) {
      return false;
    }
    source_->close();
    return true;
  }

  // An exception whose awaitable no longer waits: the next __anext__ raises it. Once the stream
  // object is gone nobody can call that, and the loop gets it (as it gets what any callback
  // raises), or, outside a callback, the unraisable-exception hook.
  void hand_on(const py::object& failure, bool as_callback) {
    if (source_->stream_alive) {
      if (!source_->interrupted.get()) source_->interrupted = LockedRef(failure);
      return;
    }
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(failure.ptr())), failure.ptr());
    if (as_callback) throw py::error_already_set();
    PyErr_WriteUnraisable(future_.get().ptr());
  }

  py::object take_failure() {
    py::object failure = py::reinterpret_borrow<py::object>(failure_.get());
    failure_.reset();
    return failure;
  }

  static bool pending(py::handle future) { return !future.attr("done")().cast<bool>(); }

  std::shared_ptr<AsyncPageSource> source_;
  Turn turn_;
  LockedRef loop_;
  LockedRef future_;
  LockedRef own_callback_;  // the stream's own done-callback on the future, never queued
  LockedRef failure_;       // the exception to hand over instead of the entry
  bool finished_ = false;
};

// Queues the delivery on its loop with call_soon_threadsafe. When that raises, the delivery
// is interrupted, and runs at once if this is the loop's thread; from another thread it is
// queued again (it may then stand in the loop's queue twice: the second run does nothing). A
// loop that was closed takes nothing: the delivery is dropped and its entry goes back.
void schedule(const std::shared_ptr<Delivery>& delivery, unsigned long loop_thread) {
  constexpr int kAttempts = 3;
  py::object callback;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    try {
      if (!callback) callback = py::cpp_function([delivery] { delivery->run(); });
      delivery->loop().attr("call_soon_threadsafe")(callback);
      return;
    } catch (py::error_already_set& raised) {
      if (raised.matches(PyExc_RuntimeError) && loop_is_closed(delivery->loop())) return;
      delivery->interrupt(raised);
    }
    if (PyThread_get_thread_ident() == loop_thread) {
      delivery->run_now();
      return;
    }
  }
}

// A pending __anext__ in the queue's line. Served on whichever thread makes its turn come (the
// forwarding thread, or a loop's thread that ended a turn or asked for a queued page); it only
// hands the scheduling of its delivery to the run time.
class PageWaiter final : public PageQueue::Taker {
 public:
  // Made on the loop's thread, by __anext__.
  PageWaiter(AsyncRuntime& runtime, std::shared_ptr<AsyncPageSource> source, py::object loop,
             py::object future)
      : runtime_(runtime),
        source_(std::move(source)),
        loop_(std::move(loop)),
        future_(std::move(future)),
        loop_thread_(PyThread_get_thread_ident()) {}

  // The done-callback the stream put on the awaitable's future.
  void set_own_callback(py::object callback) { own_callback_ = LockedRef(std::move(callback)); }

  void serve(std::optional<PageResult> entry) override {
    // Served once: what it holds moves on, and this thread keeps no share of it, so nothing
    // Python is ever dropped here.
    runtime_.dispatch([delivery = std::make_shared<Delivery>(
                           std::move(source_), std::move(entry), std::move(loop_),
                           std::move(future_), std::move(own_callback_)),
                       loop_thread = loop_thread_] { schedule(delivery, loop_thread); });
  }

 private:
  AsyncRuntime& runtime_;
  std::shared_ptr<AsyncPageSource> source_;
  LockedRef loop_;
  LockedRef future_;
  LockedRef own_callback_;
  unsigned long loop_thread_;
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
  if (py::handle interrupted = source->interrupted.get()) {
    // What interrupted a delivery nobody waited for, raised once; the stream is closed.
    future.attr("set_exception")(interrupted);
    source->interrupted.reset();
    return future;
  }
  if (source->done.load()) {
    future.attr("set_exception")(py::handle(PyExc_StopAsyncIteration));
    return future;
  }
  auto waiter = std::make_shared<PageWaiter>(runtime, source, loop, future);
  py::object withdraw = withdraw_on_cancel(source, waiter);
  future.attr("add_done_callback")(withdraw);
  waiter->set_own_callback(std::move(withdraw));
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
  if (!source) return;
  source->cancel();
  // Under the interpreter lock (Python frees the object): an exception kept for the next
  // __anext__ is let go of here, as nobody can call that any more.
  source->stream_alive = false;
  source->interrupted.reset();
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
