#include "python/api/page_claim.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "python/values/python_call.h"

namespace kordune::python {

// One queued wake-up. It does nothing while the call that queues it has not returned (see the
// header). When the loop lets go of it without running it, the claim's wake-up is queued again.
class WakeCall {
 public:
  explicit WakeCall(std::shared_ptr<PageClaim> claim) : claim_(std::move(claim)) {}
  WakeCall(const WakeCall&) = delete;
  WakeCall& operator=(const WakeCall&) = delete;
  // Python drops the callback holding it, so the interpreter lock is held.
  ~WakeCall() {
    if (queued_ && !ran_) claim_->wake_dropped();
  }

  void run() {
    if (queueing_) {
      ran_early_ = true;
      return;
    }
    ran_ = true;
    claim_->wake(true);
  }
  void begin_queueing() {
    queueing_ = true;
    ran_early_ = false;
  }
  // Ends the call that queued it; true when the loop ran it meanwhile (so that it did nothing).
  bool end_queueing() {
    queueing_ = false;
    return ran_early_;
  }
  void mark_queued() { queued_ = true; }

 private:
  std::shared_ptr<PageClaim> claim_;
  bool queueing_ = false;
  bool ran_early_ = false;
  bool queued_ = false;
  bool ran_ = false;
};

namespace {

// The pause before queueing a wake-up again after `drops` drops in a row: none after the first
// (an interrupt that hit as the loop took it), then doubling from a millisecond to a second.
std::chrono::steady_clock::duration pause_after(unsigned drops) {
  constexpr unsigned kDoublings = 10;  // 1 ms << 10 is about a second
  if (drops <= 1) return std::chrono::steady_clock::duration::zero();
  return std::chrono::milliseconds(1u << std::min(drops - 2, kDoublings));
}

// Whether `future` ended with the exception `raised`.
bool holds_exception(py::handle future, const py::object& raised) {
  try {
    if (!call_python_method(future, "done").cast<bool>() ||
        call_python_method(future, "cancelled").cast<bool>()) {
      return false;
    }
    return call_python_method(future, "exception").is(raised);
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

bool PageClaim::given_back() const {
  std::lock_guard lock(mutex_);
  return state_ == State::kGivenBack;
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

void PageClaim::abandon(bool drop_failure) { give_up(State::kAbandoned, drop_failure); }

void PageClaim::give_up(State as, bool drop_failure) {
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
    state_ = as;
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

void PageClaim::release() {
  loop_.reset();
  wakeup_.reset();
  failure_.reset();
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
  if (source_->foreign() || !served()) return;  // taken or given up already
  if (as_callback) drops_ = 0;
  // Strong references: Python code run below may let another thread give the claim up.
  const py::object loop = py::reinterpret_borrow<py::object>(loop_.get());
  const py::object future = py::reinterpret_borrow<py::object>(wakeup_.get());
  // Cancelled: the task gives the claim up.
  if (call_python_method(future, "done").cast<bool>()) return;
  py::object raised =
      complete_future(loop, future, py::none(), py::none(), false, on_resume_dropped());
  // A handler's exception that the future could not take (its task was cancelled meanwhile).
  if (raised && !holds_exception(future, raised)) hand_on(raised, as_callback);
}

void PageClaim::schedule_wake() {
  if (source_->foreign() || !served()) return;
  const py::object loop = py::reinterpret_borrow<py::object>(loop_.get());
  auto call = std::make_shared<WakeCall>(shared_from_this());
  const py::object callback = py::cpp_function([call] { call->run(); });
  call->begin_queueing();
  try {
    call_python_method(loop, "call_soon_threadsafe", {callback});
  } catch (py::error_already_set& refused) {
    if (refused.matches(PyExc_RuntimeError) && loop_is_closed(loop)) {
      // A closed loop runs nothing more: the entry goes back for the next __anext__.
      call->end_queueing();
      give_up(State::kGivenBack, false);
      return;
    }
    // Recorded before the callback may act: queued already, it may run any time now.
    fail(refused.value());
    call->end_queueing();
    if (PyThread_get_thread_ident() == loop_thread_) {
      wake(false);
      return;
    }
    queue_again(loop, callback, *call, false);
    return;
  }
  if (call->end_queueing()) {
    // The loop ran it before the call returned, so it did nothing.
    queue_again(loop, callback, *call, true);
    return;
  }
  call->mark_queued();
}

// From another thread, only a queued callback reaches the loop: asyncio's own thread-safe
// queueing, which the loop's method has refused or already taken once (a loop that counts its
// calls sees one per wake-up). A loop of another kind is asked again only when it did not
// refuse. Queued twice when the loop queued it before refusing, the callback acts once.
void PageClaim::queue_again(const py::object& loop, const py::object& callback, WakeCall& call,
                            bool accepted) {
  try {
    const py::object base = py::module_::import("asyncio").attr("BaseEventLoop");
    if (py::isinstance(loop, base)) {
      call_python(python_attr(base, "call_soon_threadsafe"), {loop, callback});
    } else if (accepted) {
      call_python_method(loop, "call_soon_threadsafe", {callback});
    } else {
      return;  // nothing reaches this loop: the awaitable waits until it is cancelled
    }
    call.mark_queued();
  } catch (py::error_already_set& refused) {
    if (refused.matches(PyExc_RuntimeError) && loop_is_closed(loop)) {
      give_up(State::kGivenBack, false);
      return;
    }
    // For the awaiting code, should a callback queued before the refusal still run; otherwise
    // nothing reaches this loop, and the awaitable waits until it is cancelled.
    fail(refused.value());
  }
}

void PageClaim::wake_dropped() {
  if (source_->foreign() || !served()) return;
  after_pause([claim = shared_from_this()] { claim->schedule_wake(); });
}

DroppedCallback PageClaim::on_resume_dropped() {
  return [weak = weak_from_this()](py::object fn, py::object context) {
    if (std::shared_ptr<PageClaim> claim = weak.lock()) {
      claim->resume_dropped(std::move(fn), std::move(context));
    }
  };
}

void PageClaim::resume_dropped(py::object fn, py::object context) {
  if (source_->foreign() || !served()) return;
  after_pause([claim = shared_from_this(), fn = LockedRef(std::move(fn)),
               context = LockedRef(std::move(context))] {
    claim->resume_again(py::reinterpret_borrow<py::object>(fn.get()),
                        py::reinterpret_borrow<py::object>(context.get()));
  });
}

void PageClaim::resume_again(const py::object& fn, const py::object& context) {
  if (source_->foreign() || !served()) return;
  const py::object loop = py::reinterpret_borrow<py::object>(loop_.get());
  const py::object future = py::reinterpret_borrow<py::object>(wakeup_.get());
  try {
    requeue_done_callback(python_attr(loop, "call_soon_threadsafe"), future, fn, context,
                          on_resume_dropped());
    return;
  } catch (py::error_already_set& refused) {
    if (refused.matches(PyExc_RuntimeError) && loop_is_closed(loop)) {
      give_up(State::kGivenBack, false);
      return;
    }
    fail(refused.value());
  }
  // As queue_again: asyncio's own queueing, so that the refusal reaches the awaiting code.
  try {
    const py::object base = py::module_::import("asyncio").attr("BaseEventLoop");
    if (!py::isinstance(loop, base)) return;
    const py::object bound = py::module_::import("types").attr("MethodType")(
        python_attr(base, "call_soon_threadsafe"), loop);
    requeue_done_callback(bound, future, fn, context, on_resume_dropped());
  } catch (py::error_already_set&) {
    // Nothing reaches this loop: the awaitable waits until it is cancelled.
  }
}

void PageClaim::after_pause(AsyncRuntime::Task again) {
  const std::chrono::steady_clock::duration pause = pause_after(++drops_);
  if (pause == std::chrono::steady_clock::duration::zero()) {
    runtime_.post(std::move(again));
  } else {
    runtime_.post_after(pause, std::move(again));
  }
}

int PageClaim::traverse(visitproc visit, void* arg) const {
  Py_VISIT(loop_.get().ptr());
  Py_VISIT(wakeup_.get().ptr());
  Py_VISIT(failure_.get().ptr());
  return 0;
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
  // The hook may be Python code.
  unwinding_stops_here([&] { PyErr_WriteUnraisable(failure.ptr()); });
}

}  // namespace kordune::python
