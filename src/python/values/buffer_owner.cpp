#include "python/values/buffer_owner.h"

#include <mutex>
#include <shared_mutex>

#include "core/utils/built_once.h"
#include "core/utils/fork_reset.h"
#include "python/values/interpreter_state.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

// Threads without the interpreter lock take it for a release only while this is open. Each
// holds it shared from its look at it until it has the lock, so that the exit hook, which
// closes it, knows that none is left on its way to the lock when the interpreter finalizes (a
// thread that asks for the lock then is ended by the interpreter). Never destroyed.
struct ReleaseGate {
  std::shared_mutex mutex;
  bool closed = false;
};

ReleaseGate& release_gate() {
  static constinit BuiltOnce<ReleaseGate> gate("buffer release gate");
  return gate.get([] {
    auto* made = new ReleaseGate();
    // Not held across fork(): a thread holding it shared waits for the interpreter lock, which
    // the forking thread holds. A forked child rebuilds it, open until its own exit.
    add_fork_handlers({nullptr, nullptr, [made] {
                         new (&made->mutex) std::shared_mutex();
                         made->closed = false;
                       }});
    return made;
  });
}

// Held while a thread without a thread state makes one, and across fork(). Making one takes
// the interpreter's own lock of its list of thread states, without the interpreter lock; a
// child forked meanwhile would inherit that lock held, and Python 3.11 takes it in the child
// before it rebuilds it, so that fork() itself never returned there. Never destroyed.
std::mutex& thread_state_making() {
  static constinit BuiltOnce<std::mutex> making("thread state making");
  return making.get([] {
    auto* made = new std::mutex();
    reset_across_fork(*made, nullptr);
    return made;
  });
}

// A thread state for this thread, which has none; null when there is no memory for it.
PyThreadState* make_thread_state() {
  std::lock_guard making(thread_state_making());
  return PyThreadState_New(PyInterpreterState_Main());
}

}  // namespace

PyBufferOwner::~PyBufferOwner() {
  if (!interpreter_is_usable()) return;
  // The thread holds the lock: the interpreter cannot start to finalize meanwhile.
  if (PyGILState_Check()) {
    PyBuffer_Release(view_.get());
    return;
  }
  ReleaseGate& gate = release_gate();
  std::shared_lock open(gate.mutex);
  if (gate.closed || !interpreter_is_usable()) return;
  if (PyGILState_GetThisThreadState() != nullptr) {
    // A Python thread that let the interpreter lock go: its own state takes it back.
    const PyGILState_STATE state = unwinding_stops_here([] { return PyGILState_Ensure(); });
    open.unlock();
    PyBuffer_Release(view_.get());
    PyGILState_Release(state);
    return;
  }
  // As PyGILState_Ensure() and PyGILState_Release() do, with the state made apart.
  PyThreadState* own = make_thread_state();
  if (own == nullptr) return;  // the view is left as it is
  unwinding_stops_here([own] {
    PyEval_RestoreThread(own);
    return 0;
  });
  open.unlock();
  PyBuffer_Release(view_.get());
  PyThreadState_Clear(own);
  PyThreadState_DeleteCurrent();
}

void close_buffer_releases_off_python_threads() {
  ReleaseGate& gate = release_gate();
  std::unique_lock closing(gate.mutex);
  gate.closed = true;
}

SharedBytes PyBufferOwner::share(std::unique_ptr<Py_buffer> view) {
  const auto* data = static_cast<const std::uint8_t*>(view->buf);
  const auto size = static_cast<std::size_t>(view->len);
  std::shared_ptr<const PyBufferOwner> owner;
  try {
    owner = std::make_shared<const PyBufferOwner>(std::move(view));
  } catch (...) {
    // The allocation failed before `view` was handed over: no owner was made to release it.
    if (view) PyBuffer_Release(view.get());
    throw;
  }
  return SharedBytes(owner, data, size);
}

}  // namespace kordune::python
