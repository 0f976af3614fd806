#include "python/values/buffer_owner.h"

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
  const PyGILState_STATE state = unwinding_stops_here([] { return PyGILState_Ensure(); });
  open.unlock();
  PyBuffer_Release(view_.get());
  PyGILState_Release(state);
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
