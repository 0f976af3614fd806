#include "python/api/stream_shutdown.h"

#include <pybind11/pybind11.h>

#include <chrono>

#include "core/api/call_scope.h"
#include "core/api/stream_registry.h"
#include "python/api/async_runtime.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {

namespace py = pybind11;

namespace {

constexpr std::chrono::milliseconds kCallStopLimit{1000};

}  // namespace

void cancel_streams_at_exit() {
  py::cpp_function hook(
      [] {
        // A stream thread that drops the last holder of a borrowed buffer takes the interpreter
        // lock to release it, so the threads are joined without it.
        WithoutInterpreterLock unlocked;
        // First the run time, whose tasks take the interpreter lock, so that none is left to
        // take it once the interpreter finalises.
        AsyncRuntime::close_if_started();
        // A call whose workers are still busy after the second is left to finish on its own:
        // nothing it reads is destroyed at exit, and its thread never comes back into Python
        // once the interpreter finalises.
        stop_running_calls(kCallStopLimit);
        cancel_and_join_all_streams();
      },
      py::name("_cancel_and_join_streams"));
  py::module_::import("atexit").attr("register")(hook);
}

}  // namespace kordune::python
