#include "python/api/page_claim.h"

#include <utility>

namespace kordune::python {

namespace {

// One queued wake-up. When the loop lets go of it without running it (an exception was raised
// as the loop took it off its queue, or the loop was closed), the claim's wake-up is queued
// again: a closed loop refuses that, and nothing is left waiting.
class WakeCall {
 public:
  explicit WakeCall(std::shared_ptr<PageClaim> claim) : claim_(std::move(claim)) {}
  WakeCall(const WakeCall&) = delete;
  WakeCall& operator=(const WakeCall&) = delete;
  // Python drops the callback holding it, so the interpreter lock is held.
  ~WakeCall() {
    if (!queued_ || ran_ || !claim_->served()) return;
    AsyncRuntime::instance().post([claim = std::move(claim_)] { claim->schedule_wake(); });
  }

  void run() {
    ran_ = true;
    claim_->wake(true);
  }
  void mark_queued() { queued_ = true; }

 private:
  std::shared_ptr<PageClaim> claim_;
  bool queued_ = false;
  bool ran_ = false;
};

// Whether `future` ended with the exception `raised`.
bool holds_exception(py::handle future, const py::object& raised) {
  try {
    if (!future.attr("done")().cast<bool>() || future.attr("cancelled")().cast<bool>()) {
      return false;
    }
    return future.attr("exception")().is(raised);
  } catch (py::error_already_set&) {
    return false;
  }
}

}  // namespace

PageClaim::PageClaim(std::shared_ptr<AsyncPageSource> source, py::object loop, py::object wakeup)
    : runtime_(AsyncRuntime::instance()),
      source_(std::move(source)),
      loop_(std::move(loop)),
      wakeup_(std::move(wakeup)),
      loop_thread_(PyThread_get_thread_ident()) {}

void PageClaim::serve(std::optional<PageResult> entry) {
  {
    std::unique_lock lock(mutex_);
    if (state_ == State::kAbandoned) {
      // Given up while its turn came: the entry goes back for the next claim.
      lock.unlock();
      source_->queue.done_with(std::move(entry));
      return;
    }
    entry_ = std::move(entry);
    state_ = State::kServed;
  }
  // This thread keeps no share of the claim, so nothing Python is ever dropped here.
  runtime_.dispatch([claim = shared_from_this()] { claim->schedule_wake(); });
}

bool PageClaim::served() const {
  std::lock_guard lock(mutex_);
  return state_ == State::kServed;
}

std::optional<std::optional<PageResult>> PageClaim::take() {
  std::optional<std::optional<PageResult>> taken;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::kServed) return std::nullopt;
    state_ = State::kFinished;
    taken.emplace(std::move(entry_));
  }
  release();
  source_->queue.done_with(std::nullopt);
  return taken;
}

void PageClaim::abandon(bool drop_failure) {
  bool in_line = false;
  std::optional<PageResult> back;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::kInLine) {
      in_line = true;
    } else if (state_ == State::kServed) {
      back = std::move(entry_);
    } else {
      return;
    }
    state_ = State::kAbandoned;
  }
  if (in_line) {
    // Not in line any more means serve() is on its way, and hands the entry back itself.
    std::shared_ptr<PageQueue::Taker> withdrawn = source_->queue.withdraw(this);
  } else {
    source_->queue.done_with(std::move(back));
  }
  if (py::object failure = take_failure(); failure && !drop_failure) hand_on(failure, false);
  release();
}

void PageClaim::fail(py::handle failure) {
  if (!failure_.get()) failure_ = LockedRef(py::reinterpret_borrow<py::object>(failure));
}

py::object PageClaim::take_failure() {
  py::object failure = py::reinterpret_borrow<py::object>(failure_.get());
  failure_.reset();
  return failure;
}

void PageClaim::wake(bool as_callback) {
  if (!served()) return;  // taken or given up already
  // Strong references: Python code run below may let another thread give the claim up.
  const py::object loop = py::reinterpret_borrow<py::object>(loop_.get());
  const py::object future = py::reinterpret_borrow<py::object>(wakeup_.get());
  if (future.attr("done")().cast<bool>()) return;  // cancelled: the task gives the claim up
  py::object raised = complete_future(loop, future, py::none(), py::none(), false);
  // A handler's exception that the future could not take (its task was cancelled meanwhile).
  if (raised && !holds_exception(future, raised)) hand_on(raised, as_callback);
}

void PageClaim::schedule_wake() {
  if (!served()) return;
  const py::object loop = py::reinterpret_borrow<py::object>(loop_.get());
  auto call = std::make_shared<WakeCall>(shared_from_this());
  const py::object callback = py::cpp_function([call] { call->run(); });
  try {
    loop.attr("call_soon_threadsafe")(callback);
    call->mark_queued();
    return;
  } catch (py::error_already_set& refused) {
    // A closed loop runs nothing more: the claim keeps its entry until it is given up.
    if (refused.matches(PyExc_RuntimeError) && loop_is_closed(loop)) return;
    fail(refused.value());
  }
  if (PyThread_get_thread_ident() == loop_thread_) {
    wake(false);
    return;
  }
  // From another thread, only a queued callback reaches the loop: asyncio's own thread-safe
  // queueing, which the loop's refusing method did not use.
  try {
    const py::object base = py::module_::import("asyncio").attr("BaseEventLoop");
    if (!py::isinstance(loop, base)) return;
    base.attr("call_soon_threadsafe")(loop, callback);
    call->mark_queued();
  } catch (py::error_already_set&) {
    // Nothing reaches this loop: the awaitable waits until it is cancelled.
  }
}

void PageClaim::release() {
  loop_.reset();
  wakeup_.reset();
  failure_.reset();
}

// An exception no awaitable waits for: the stream's next __anext__ raises it. Once the stream
// object is gone nobody can call that, and the loop gets it (as it gets what any callback
// raises), or, outside a callback, the unraisable-exception hook.
void PageClaim::hand_on(const py::object& failure, bool as_callback) {
  if (source_->stream_alive) {
    if (!source_->interrupted.get()) source_->interrupted = LockedRef(failure);
    return;
  }
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(failure.ptr())), failure.ptr());
  if (as_callback) throw py::error_already_set();
  PyErr_WriteUnraisable(failure.ptr());
}

}  // namespace kordune::python
