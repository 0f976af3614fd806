#include "python/api/async_runtime.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "core/utils/built_once.h"
#include "core/utils/fork_reset.h"
#include "python/api/forked_loop_wake.h"
#include "python/api/unsettled_futures.h"
#include "python/values/interpreter_state.h"
#include "python/values/python_call.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

constexpr std::size_t kRuntimeThreads = 2;

std::atomic<std::size_t> g_started_threads{0};
std::atomic<std::size_t> g_left_unreleased{0};

// Runs `task` holding the interpreter lock. A task handles its own errors; a stray one is
// dropped. Its calls into Python code stop the unwinding with which a finalizing interpreter
// ends the thread (python_call.h); should one unwind this far, the thread stays here all the
// same, before the handler below could swallow it.
void run_task(AsyncRuntime::Task& task) {
  try {
    UnwindingStopsHere stop;
    task();
    stop.passed();
  } catch (...) {
  }
  if (PyErr_Occurred()) PyErr_Clear();
}

}  // namespace

LockedRef& LockedRef::operator=(LockedRef&& other) noexcept {
  if (this != &other) {
    reset();
    object_ = other.object_;
    other.object_ = nullptr;
  }
  return *this;
}

void LockedRef::reset() noexcept {
  if (object_ == nullptr) return;
  // Once the interpreter finalizes, PyGILState_Check() may answer yes on any thread.
  if (interpreter_is_usable() && PyGILState_Check()) {
    Py_DECREF(object_);
  } else {
    g_left_unreleased.fetch_add(1);
  }
  object_ = nullptr;
}

std::size_t LockedRef::left_unreleased() { return g_left_unreleased.load(); }

struct AsyncRuntime::State {
  using Clock = std::chrono::steady_clock;

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Task> tasks;
  // Tasks posted for later, by the time they are due; moved to `tasks` then.
  std::multimap<Clock::time_point, Task> timers;

  // Moves the timers due by `now` to the tasks.
  void take_due(Clock::time_point now) {
    while (!timers.empty() && timers.begin()->first <= now) {
      tasks.push_back(std::move(timers.begin()->second));
      timers.erase(timers.begin());
    }
  }
};

AsyncRuntime& AsyncRuntime::instance() {
  // Never freed.
  static constinit BuiltOnce<AsyncRuntime> built("async run time");
  AsyncRuntime& runtime = built.get([] {
    auto* made = new AsyncRuntime();
    made->state_ = new State();
    // A forked child has none of the runtime's threads: it starts with none and no queued
    // task (the parent's are left unrun and unfreed), and starts threads on its next use.
    reset_across_fork(made->state_->mutex, [made] { made->reset_in_child(); });
    return made;
  });
  // First use in this process, under the interpreter lock.
  if (g_started_threads.load() == 0) {
    runtime.start();
    if (g_started_threads.load() == 0) throw std::runtime_error("failed to spawn thread");
  }
  return runtime;
}

std::size_t AsyncRuntime::started_threads() { return g_started_threads.load(); }

void AsyncRuntime::start() {
  PyInterpreterState* interpreter = PyInterpreterState_Get();
  for (std::size_t i = 0; i < kRuntimeThreads; ++i) {
    // Made on the thread itself, which it then belongs to (PyGILState_Check() and nested lock
    // requests find it), while this thread, holding the interpreter lock, keeps the interpreter
    // from finalizing. Never freed: the interpreter frees it at its end, after which the thread
    // never uses it.
    std::latch made(1);
    bool serving = false;
    try {
      std::thread([this, interpreter, &made, &serving] {
        PyThreadState* own = PyThreadState_New(interpreter);
        serving = own != nullptr;
        made.count_down();
        if (own != nullptr) run_thread(own);
      }).detach();
    } catch (const std::system_error&) {
      // Fewer threads serve as well, only more slowly; none at all fails instance().
      continue;
    }
    made.wait();
    if (serving) g_started_threads.fetch_add(1);
  }
}

void AsyncRuntime::reset_in_child() {
  State& state = *state_;
  new (&state.ready) std::condition_variable();
  new (&state.tasks) std::deque<Task>();
  new (&state.timers) std::multimap<State::Clock::time_point, Task>();
  g_started_threads.store(0);
}

void AsyncRuntime::post(Task task) {
  std::lock_guard lock(state_->mutex);
  state_->tasks.push_back(std::move(task));
  state_->ready.notify_one();
}

void AsyncRuntime::post_after(std::chrono::steady_clock::duration delay, Task task) {
  std::lock_guard lock(state_->mutex);
  state_->timers.emplace(State::Clock::now() + delay, std::move(task));
  // A thread waiting for an earlier timer wakes, finds this one not due, and waits again.
  state_->ready.notify_one();
}

void AsyncRuntime::dispatch(Task task) {
  // Once the interpreter finalizes, PyGILState_Check() may answer yes on any thread.
  if (!interpreter_is_usable() || !PyGILState_Check()) {
    post(std::move(task));
    return;
  }
  run_task(task);
}

void AsyncRuntime::run_thread(PyThreadState* own) {
  const std::uint64_t generation = fork_generation();
  for (;;) {
    Task task;
    {
      std::unique_lock lock(state_->mutex);
      for (;;) {
        state_->take_due(State::Clock::now());
        if (!state_->tasks.empty()) break;
        if (state_->timers.empty()) {
          state_->ready.wait(lock);
        } else {
          state_->ready.wait_until(lock, state_->timers.begin()->first);
        }
      }
      task = std::move(state_->tasks.front());
      state_->tasks.pop_front();
    }
    // Never returns once the interpreter finalizes: `task`, which may hold Python references,
    // is then neither run nor destroyed.
    retake_interpreter_lock(own);
    run_task(task);
    task = nullptr;  // its captures may hold Python references
    if (fork_generation() != generation) {
      // Python code the task ran (a garbage collector's callback, a finalizer) forked: this
      // is the child's only thread, whose program was that code. It ends here, as a Python
      // thread of the child ends when its function returns (the process then exits), rather
      // than wait for tasks that nobody there will post.
      PyThreadState_Clear(own);
      PyThreadState_DeleteCurrent();
      return;
    }
    PyEval_SaveThread();
  }
}

namespace {

// asyncio.<name>, looked up once and kept for the life of the process (the module supports one
// interpreter): asked for twice or more for every page.
py::handle asyncio_function(const char* name, PyObject*& kept) {
  if (!kept) kept = py::object(py::module_::import("asyncio").attr(name)).release().ptr();
  return kept;
}

}  // namespace

// Each kept under the interpreter lock, with no guard that a fork could copy taken.
py::object running_loop() {
  static constinit PyObject* get_running_loop = nullptr;
  return asyncio_function("get_running_loop", get_running_loop)();
}

py::object running_loop_or_none() {
  static constinit PyObject* get_running_loop = nullptr;
  return asyncio_function("_get_running_loop", get_running_loop)();
}

bool call_soon_threadsafe(py::handle loop, py::object callback) {
  try {
    call_python_method(loop, "call_soon_threadsafe", {callback});
    return true;
  } catch (py::error_already_set&) {
    return false;  // "Event loop is closed"
  }
}

bool loop_is_closed(py::handle loop) {
  try {
    return call_python_method(loop, "is_closed").cast<bool>();
  } catch (py::error_already_set&) {
    return false;
  }
}

namespace {

// asyncio.InvalidStateError.
py::object invalid_state_error() {
  return py::module_::import("asyncio").attr("InvalidStateError");
}

// The names of call_soon's keyword argument: ("context",). Made under the interpreter lock on
// first use and kept, with no guard that a fork could copy taken (making it may run a garbage
// collection, and so Python code, which may let another thread fork).
py::handle context_keyword() {
  static constinit PyObject* names = nullptr;
  if (names == nullptr) names = py::make_tuple(py::str("context")).release().ptr();
  return names;
}

// Queueing one callback is tried this many times before it is given up.
constexpr int kQueueAttempts = 3;

// What a callback made by run_once holds: fn(future) to call once (fn is cleared then), and
// what to do with fn and its context when the loop lets go of the callback without running it.
struct OnceCall {
  py::object fn;
  py::object future;
  py::object context;
  DroppedCallback dropped;
};

constexpr const char* kOnceCallName = "kordune.once_call";

PyObject* call_once(PyObject* self, PyObject* /*unused*/) {
  auto* call = static_cast<OnceCall*>(PyCapsule_GetPointer(self, kOnceCallName));
  if (!call) return nullptr;
  if (!call->fn) Py_RETURN_NONE;
  const py::object fn = std::move(call->fn);
  const py::object future = std::move(call->future);
  return unwinding_stops_here([&] { return PyObject_CallOneArg(fn.ptr(), future.ptr()); });
}

// The capsule's destructor, holding the interpreter lock (maybe while an exception, the one
// that made the loop let go of the callback, is on its way).
void release_once_call(PyObject* capsule) {
  py::error_scope keep;
  std::unique_ptr<OnceCall> call(
      static_cast<OnceCall*>(PyCapsule_GetPointer(capsule, kOnceCallName)));
  if (!call || !call->fn || !call->dropped) return;
  try {
    UnwindingStopsHere stop;  // never swallowed: see python_call.h
    call->dropped(std::move(call->fn), std::move(call->context));
    stop.passed();
  } catch (...) {
    // No memory to hand it on: the callback is lost, as the loop lost it.
  }
}

// A callback that calls fn(future) the first time it runs and does nothing later: queued again
// after queueing it raised, it may stand in the loop's queue twice. A built-in function over a
// capsule, which is much cheaper to make than a bound C++ function, once for every page.
py::object run_once(const py::object& fn, py::handle future, const py::object& context,
                    const DroppedCallback& dropped) {
  auto call = std::make_unique<OnceCall>(
      OnceCall{fn, py::reinterpret_borrow<py::object>(future), context, dropped});
  PyObject* capsule = PyCapsule_New(call.get(), kOnceCallName, &release_once_call);
  if (!capsule) throw py::error_already_set();
  call.release();
  const py::object held = py::reinterpret_steal<py::object>(capsule);
  // Read only; CPython's method definitions live as long as the functions made from them.
  static constinit PyMethodDef call_once_def{"call_once", &call_once, METH_NOARGS, nullptr};
  PyObject* callback = PyCFunction_New(&call_once_def, capsule);
  if (!callback) throw py::error_already_set();
  return py::reinterpret_steal<py::object>(callback);
}

// The done callbacks of `future` as (callback, context) pairs, taken off the future, `own`
// left out; nothing (and the future left as it was) when it does not list them in asyncio's
// way.
std::optional<std::vector<std::pair<py::object, py::object>>> detach_callbacks(py::handle future,
                                                                               py::handle own) {
  PyObject* listed = PyObject_GetAttrString(future.ptr(), "_callbacks");
  if (!listed) {
    PyErr_Clear();
    return std::nullopt;
  }
  const py::object held = py::reinterpret_steal<py::object>(listed);
  std::vector<std::pair<py::object, py::object>> pairs;
  if (held.is_none()) return pairs;
  PyObject* copy = PySequence_List(listed);
  if (!copy) {
    PyErr_Clear();
    return std::nullopt;
  }
  const py::list snapshot = py::reinterpret_steal<py::list>(copy);
  for (py::handle pair : snapshot) {
    if (!PyTuple_Check(pair.ptr()) || PyTuple_GET_SIZE(pair.ptr()) != 2) return std::nullopt;
    pairs.emplace_back(py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair.ptr(), 0)),
                       py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair.ptr(), 1)));
  }
  const py::object remove = python_attr(future, "remove_done_callback");
  for (const auto& [fn, context] : pairs) call_python(remove, {fn});
  std::erase_if(pairs, [&](const auto& pair) { return pair.first.ptr() == own.ptr(); });
  return pairs;
}

}  // namespace

py::object complete_future(py::handle loop, py::handle future, py::handle own,
                           const py::object& value, bool is_exception,
                           const DroppedCallback& dropped) {
  py::object raised;
  const auto keep = [&](py::error_already_set& error) {
    if (!raised) {
      raised = error.value();
      return;
    }
    // A second handler's exception while the first is on its way: reported as unraisable.
    error.restore();
    PyErr_WriteUnraisable(future.ptr());
  };
  std::optional<std::vector<std::pair<py::object, py::object>>> callbacks;
  try {
    callbacks = detach_callbacks(future, own);
  } catch (py::error_already_set& error) {
    keep(error);
  }
  if (callbacks) {
    const py::object call_soon = python_attr(loop, "call_soon");
    for (const auto& [fn, context] : *callbacks) {
      const py::object once = run_once(fn, future, context, dropped);
      for (int attempt = 0; attempt < kQueueAttempts; ++attempt) {
        try {
          call_python(call_soon, {once, context}, context_keyword());
          break;
        } catch (py::error_already_set& error) {
          keep(error);
        }
      }
    }
  }
  if (!raised && PyErr_CheckSignals() != 0) {
    py::error_already_set error;
    keep(error);
  }
  // With no callback left to queue, asyncio's future runs no Python code here; a future of
  // another kind may, and what it raises goes in place of the outcome when it can.
  for (int attempt = 0; attempt < kQueueAttempts; ++attempt) {
    try {
      if (raised) {
        call_python_method(future, "set_exception", {raised});
      } else {
        call_python_method(future, is_exception ? "set_exception" : "set_result", {value});
      }
      break;
    } catch (py::error_already_set& error) {
      const bool done = call_python_method(future, "done").cast<bool>();
      // The future was done or cancelled before (its task cancelled meanwhile): asyncio's
      // complaint about that is no handler's exception.
      if (done && error.matches(invalid_state_error())) break;
      keep(error);
      if (done) break;
    }
  }
  return raised;
}

void requeue_done_callback(const py::object& call_soon_threadsafe, py::handle future,
                           const py::object& fn, const py::object& context,
                           const DroppedCallback& dropped) {
  const py::object once = run_once(fn, future, context, dropped);
  call_python(call_soon_threadsafe, {once, context}, context_keyword());
}

py::object resolve_on_runtime(py::object loop, py::object value,
                              std::chrono::steady_clock::duration delay) {
  own_wake_up_of_running_loop(loop);  // the value is handed over through its wake-up
  py::object future = call_python_method(loop, "create_future");
  track_unsettled_future(future);
  AsyncRuntime::Task settle_later =
      [loop = LockedRef(loop), future = LockedRef(future), value = LockedRef(value)]() mutable {
        py::object settle = py::cpp_function(
            [future = py::reinterpret_borrow<py::object>(future.get()),
             value = py::reinterpret_borrow<py::object>(value.get())] {
              if (!call_python_method(future, "done").cast<bool>()) {
                call_python_method(future, "set_result", {value});
              }
            });
        call_soon_threadsafe(loop.get(), std::move(settle));
      };
  if (delay > std::chrono::steady_clock::duration::zero()) {
    AsyncRuntime::instance().post_after(delay, std::move(settle_later));
  } else {
    AsyncRuntime::instance().post(std::move(settle_later));
  }
  return future;
}

}  // namespace kordune::python
