#include "python/api/stream_shutdown.h"

#include <pybind11/pybind11.h>

#include <chrono>

#include "core/api/call_scope.h"
#include "core/api/stream_registry.h"
#include "python/api/page_awaitable.h"
#include "python/api/reading_loops.h"
#include "python/values/awaited_return.h"
#include "python/values/buffer_owner.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {

namespace py = pybind11;

namespace {

constexpr std::chrono::milliseconds kCallStopLimit{1000};
// The stopped threads come back into Python and unwind as their turns on a core allow: they are
// waited for while they make progress (their loops' rounds), until none did for a while, and at
// most so long in all.
constexpr std::chrono::milliseconds kReturnStillLimit{2000};
constexpr std::chrono::milliseconds kReturnLimit{10000};

}  // namespace

void cancel_streams_at_exit() {
  py::cpp_function hook(
      [] {
        {
          // A stream thread that drops the last holder of a borrowed buffer takes the
          // interpreter lock to release it, so the threads are joined without it.
          WithoutInterpreterLock unlocked;
          // A call whose workers are still busy after the second is left to finish on its own:
          // nothing it reads is destroyed at exit, and its thread never comes back into Python
          // once the interpreter finalises.
          stop_running_calls(kCallStopLimit);
          cancel_and_join_all_streams();
        }
        wake_awaitables_at_exit();
        wait_for_reading_loops_at_exit();
        WithoutInterpreterLock unlocked;
        wait_for_awaited_returns(kReturnStillLimit, kReturnLimit);
        // From here on a thread without the lock leaves borrowed buffers to the process.
        close_buffer_releases_off_python_threads();
      },
      py::name("_cancel_and_join_streams"));
  py::module_::import("atexit").attr("register")(hook);
}

}  // namespace kordune::python
