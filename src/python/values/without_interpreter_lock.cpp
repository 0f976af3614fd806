#include "python/values/without_interpreter_lock.h"

#include <cxxabi.h>

#include <chrono>
#include <thread>

#include "python/values/interpreter_state.h"

namespace kordune::python {
// What the thread holds of its own is left to the process.
void stay_until_the_process_ends() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void retake_interpreter_lock(PyThreadState* state) noexcept {
  if (!interpreter_is_usable()) stay_until_the_process_ends();
  try {
    PyEval_RestoreThread(state);
  } catch (abi::__forced_unwind&) {
    // The interpreter started to finalize while this thread waited for the lock, and ends the
    // thread by unwinding it. Unwinding through the callers' destructors could still touch
    // Python objects, so the thread stops here instead; it never leaves this handler.
    stay_until_the_process_ends();
  }
}

}  // namespace kordune::python
