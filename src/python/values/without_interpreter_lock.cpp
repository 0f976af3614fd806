#include "python/values/without_interpreter_lock.h"

#include "python/values/interpreter_state.h"

namespace kordune::python {
void retake_interpreter_lock(PyThreadState* state) {
  if (!interpreter_is_usable()) stay_until_the_process_ends();
  // The interpreter may start to finalize while this thread waits for the lock, and end the
  // thread by unwinding it. Unwinding through the callers' destructors could still touch Python
  // objects, so the thread stops here instead.
  UnwindingStopsHere stop;
  PyEval_RestoreThread(state);
  stop.passed();
}

}  // namespace kordune::python
