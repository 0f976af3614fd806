#include "python/detail/stream_shutdown.h"

#include <pybind11/pybind11.h>

#include "core/api/stream_registry.h"
#include "python/detail/async_runtime.h"

namespace kordune::python {

namespace py = pybind11;

void cancel_streams_at_exit() {
  py::cpp_function hook(
      [] {
        // A stream thread that drops the last holder of a borrowed buffer takes the interpreter
        // lock to release it, so the threads are joined without it.
        py::gil_scoped_release unlocked;
        // First the run time, whose tasks take the interpreter lock, so that none is left to
        // take it once the interpreter finalises.
        AsyncRuntime::close_if_started();
        cancel_and_join_all_streams();
      },
      py::name("_cancel_and_join_streams"));
  py::module_::import("atexit").attr("register")(hook);
}

}  // namespace kordune::python
