// WithoutInterpreterLock: gives the interpreter lock up for a scope, as pybind11's
// gil_scoped_release does, and takes it back in a way that survives the interpreter finishing
// in the meantime.
//
// Once the interpreter finalizes, it ends any thread that asks for the lock (pthread_exit).
// Ended inside a destructor, that unwinding aborts the whole process: the fate of a script that
// exits while a daemon thread is in the engine. A thread that comes back too late therefore never
// returns to Python: it stays where it is, holding nothing, until the process has ended. (Before
// that, the module's exit hook lets the calls it stops return, see blocking_call.h.)
#pragma once

#include <Python.h>

#include "python/values/unwinding_stop.h"

namespace kordune::python {

// Takes the lock back for `state` (from PyEval_SaveThread); never returns when the interpreter
// is finalizing or starts to while this thread waits for the lock. (Not noexcept: a frame that
// may throw nothing keeps no cleanup for the unwinding to run.)
void retake_interpreter_lock(PyThreadState* state);

class WithoutInterpreterLock {
 public:
  WithoutInterpreterLock() : state_(PyEval_SaveThread()) {}
  WithoutInterpreterLock(const WithoutInterpreterLock&) = delete;
  WithoutInterpreterLock& operator=(const WithoutInterpreterLock&) = delete;
  ~WithoutInterpreterLock() { retake_interpreter_lock(state_); }

 private:
  PyThreadState* state_;
};

}  // namespace kordune::python
