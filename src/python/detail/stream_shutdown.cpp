#include "python/detail/stream_shutdown.h"

#include <pybind11/pybind11.h>

#include "core/api/stream_registry.h"

namespace kordune::python {

namespace py = pybind11;

void install_stream_shutdown() {
  py::cpp_function stop([] {
    // The stream threads may need the lock to release borrowed buffers while they end.
    py::gil_scoped_release unlocked;
    cancel_and_join_all_streams();
  });
  py::module_::import("atexit").attr("register")(stop);
}

}  // namespace kordune::python
