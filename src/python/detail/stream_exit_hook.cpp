/*
 * Registers one atexit function that closes the async run time and then joins the stream threads.
 */
#include "python/detail/stream_exit_hook.h"

#include <pybind11/pybind11.h>

#include "core/api/stream_registry.h"
#include "python/detail/async_runtime.h"

namespace kordune::python {
namespace {

namespace py = pybind11;

bool g_installed = false;  // guarded by the interpreter lock

void stop_stream_threads() {
  py::gil_scoped_release unlocked;
  AsyncRuntime::close_if_started();
  cancel_and_join_all_streams();
}

}  // namespace

void ensure_stream_exit_hook() {
  if (g_installed) return;
  py::module_::import("atexit").attr("register")(py::cpp_function(&stop_stream_threads));
  // Set only after registration succeeds, so a call that raised leaves the next one free to try
  // again.
  g_installed = true;
}

}  // namespace kordune::python
