/*
 * Turns the Python error left by a signal handler into a C++ exception that catches of
 * py::error_already_set let through, and back again.
 */
#include "python/values/loop_signal_check.h"

#include <utility>

namespace kordune::python {

// The base class is initialised first, so the message is read before `raised` is moved from.
SignalHandlerRaised::SignalHandlerRaised(py::error_already_set raised)
    : py::builtin_exception(raised.what()), raised_(std::move(raised)) {}

void SignalHandlerRaised::set_error() const { raised_.restore(); }

void run_pending_signal_handlers() {
  if (PyErr_CheckSignals() != 0) throw SignalHandlerRaised(py::error_already_set());
}

}  // namespace kordune::python
