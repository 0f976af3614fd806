// Probes of how the calls run their engine work: on which thread, and what happens around it
// when it fails or is told to stop.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "python/testing/testing.h"
#include "python/values/interruptible_wait.h"

namespace kordune::python::testing {
namespace {

std::atomic<std::size_t> g_ended{0};

// Runs, as the blocking calls do, a work that takes `seconds` (less once told to stop) and then
// throws RuntimeError "the work failed" when `fail`; returns (the kernel's id of the thread
// that ran it, that of the caller's thread, whether it was told to stop).
py::tuple interruptible_work(double seconds, bool fail) {
  std::atomic<bool> stop{false};
  pid_t worker = 0;
  run_interruptibly(
      [&] {
        worker = gettid();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!stop.load() && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fail) throw std::runtime_error("the work failed");
      },
      [&]() noexcept { stop.store(true); }, []() noexcept { g_ended.fetch_add(1); });
  return py::make_tuple(worker, gettid(), stop.load());
}

// Calls `function(*args)` with a SIGINT pending, as if one had come just as the call began: its
// handler runs at the call's first check for signals, with no Python code run before.
py::object call_with_pending_signal(py::object function, py::args args) {
  if (PyErr_SetInterruptEx(SIGINT) != 0) throw py::error_already_set();
  return function(*args);
}

}  // namespace

void add_call_hooks(py::module_& hooks) {
  hooks.def("interruptible_work", &interruptible_work, py::arg("seconds") = 0.0,
            py::arg("fail") = false);
  // How many runs of interruptible_work have ended (their end action ran).
  hooks.def("interruptible_runs_ended", [] { return g_ended.load(); });
  hooks.def("call_with_pending_signal", &call_with_pending_signal, py::arg("function"));
}

}  // namespace kordune::python::testing
