// AsyncRuntime: the threads on which the computations of asyncio awaitables run, created on
// first use and shared by the whole process, and the bridge that hands their results to the
// event loop that waits for them.
//
// A computation here is a short task that needs the interpreter lock: it schedules a callback on
// an event loop's thread with `call_soon_threadsafe`, which then completes the loop's future.
// Tasks never wait for pages (a stream's hand-off queue calls them when an item is ready), so two
// threads serve any number of streams, and no thread ever polls. A task that becomes ready on a
// thread already holding the lock (a loop's thread) runs there, which saves two thread switches.
//
// Each runtime thread has a Python thread state of its own for the life of the process, through
// which it takes the interpreter lock for every task. It serves the exit handlers too; once the
// interpreter finalizes, a thread that asks for the lock stays where it is, holding nothing, and
// the task it took and those still queued are neither run nor destroyed (they may hold Python
// references, which can no longer be released). A forked child inherits no thread and no queued
// task of the runtime: its first use starts threads anew. A child forked by Python code that a
// runtime thread ran (a garbage collector's callback, a finalizer) is that thread alone: it
// finishes its task there and ends, which ends the child, as a Python thread's child ends.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <chrono>
#include <cstddef>
#include <functional>

namespace kordune::python {

namespace py = pybind11;

// A strong reference to a Python object that is released only under the interpreter lock: one
// dropped on a thread without the lock (which happens only once the runtime has closed at exit)
// is left to the process.
class LockedRef {
 public:
  LockedRef() = default;
  explicit LockedRef(py::object object) : object_(object.release().ptr()) {}
  LockedRef(LockedRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  LockedRef& operator=(LockedRef&& other) noexcept;
  LockedRef(const LockedRef&) = delete;
  LockedRef& operator=(const LockedRef&) = delete;
  ~LockedRef() { reset(); }

  // Borrowed; null once moved from.
  py::handle get() const { return object_; }
  void reset() noexcept;

  // How many references were dropped without the lock and left (for the tests: outside the
  // interpreter's exit, none may be).
  static std::size_t left_unreleased();

 private:
  PyObject* object_ = nullptr;
};

class AsyncRuntime {
 public:
  using Task = std::move_only_function<void()>;

  // The runtime, whose threads are started by the first call in this process, which must hold
  // the interpreter lock. RuntimeError "failed to spawn thread" when no thread can be started.
  static AsyncRuntime& instance();
  // The number of runtime threads started so far in this process (0 until first use, and in a
  // forked child until its first use).
  static std::size_t started_threads();

  // Runs `task` on a runtime thread that holds the interpreter lock, and destroys it there.
  // Never blocks on the lock itself, so any thread may post.
  void post(Task task);

  // As post(), but a caller that already holds the interpreter lock (an event loop's own thread)
  // runs `task` at once instead of waking a runtime thread and handing it the lock.
  void dispatch(Task task);

  // As post(), once `delay` has passed. No thread waits for it meanwhile.
  void post_after(std::chrono::steady_clock::duration delay, Task task);

 private:
  AsyncRuntime() = default;
  struct State;
  void start();
  void run_thread(PyThreadState* own);
  void reset_in_child();

  State* state_ = nullptr;  // never freed: the threads use it for the life of the process
};

// The event loop running in the calling thread; asyncio's RuntimeError when there is none.
py::object running_loop();
// The same, or None.
py::object running_loop_or_none();

// Schedules `callback` on `loop`'s thread; false, with the error discarded, when the loop can no
// longer take callbacks (it was closed). Holds the interpreter lock.
bool call_soon_threadsafe(py::handle loop, py::object callback);

// Whether `loop` was closed (and so takes no callbacks any more); false when asking fails.
bool loop_is_closed(py::handle loop);

// What complete_future hands back of a done callback that the loop let go of without running
// it (a closed loop, or an exception raised as the loop took it): the callback and its context.
// Called holding the interpreter lock, from the release of the queued callback, where it may
// only hand the work on (to a runtime task).
using DroppedCallback = std::function<void(py::object fn, py::object context)>;

// Completes `future`, on the thread of its event loop `loop`, with the result `value` or, when
// `is_exception`, with the exception `value`, so that no signal handler can break the
// completion in two. asyncio's own completion sets the outcome and then queues the future's
// done callbacks through Python code, where a handler may run; one that raises there leaves the
// outcome set and the callbacks (the awaiting task's wake-up among them) dropped. Here the
// callbacks are taken off the future first and queued one by one, each wrapped to run once
// (queued again when queueing it raised), and the outcome is set last, when no callback is left
// to queue. The callback `own` is dropped instead of queued. What a handler raised on the way
// (the first exception; later ones go to the unraisable-exception hook) is what the future gets
// instead of `value`, and is returned; a null object otherwise. A future done or cancelled
// before its outcome is set keeps its state, and asyncio's InvalidStateError about that is
// dropped, being no handler's exception. A future that does not list its callbacks is
// completed as asyncio does. A queued callback that the loop lets go of unrun goes to
// `dropped`, when given.
py::object complete_future(py::handle loop, py::handle future, py::handle own,
                           const py::object& value, bool is_exception,
                           const DroppedCallback& dropped = {});

// Queues fn(future), a done callback of the completed `future` that its loop let go of, on that
// loop again from any thread, with `call_soon_threadsafe` (the loop's, or asyncio's bound to
// it), run once in `context`; raises what that raises. `dropped` as for complete_future.
void requeue_done_callback(const py::object& call_soon_threadsafe, py::handle future,
                           const py::object& fn, const py::object& context,
                           const DroppedCallback& dropped);

// A future of `loop` that the runtime resolves with `value` from its own thread, once `delay`
// has passed (the bridge's check: `async_runtime_poc` resolves to 42 this way, at once).
py::object resolve_on_runtime(py::object loop, py::object value,
                              std::chrono::steady_clock::duration delay = {});

}  // namespace kordune::python
