// Signal handlers during the module's loops over a caller's items.
//
// The interpreter runs the handler of a signal (Ctrl-C's KeyboardInterrupt, an alarm's handler)
// between two steps of Python code. A loop over the items of a caller's sequence or dict runs
// no Python code while the items come from C (a range, a list of ints), however many there are
// (range(10**18) has that many), so the loop runs the pending handlers itself every so many
// items, and stops with the exception one of them raises.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// Items a loop reads between two checks. A check costs a few nanoseconds; the slowest items
// (one that fails to convert costs some microseconds) keep the wait for a handler to
// milliseconds.
inline constexpr unsigned kItemsBetweenSignalChecks = 1024;

// The exception a signal handler raised in a loop, carried past the loops' catches of Python
// errors (many skip an item that fails to convert, or give up on the value): a handler's
// exception is no item's, and must reach the caller. Where pybind11 or `guarded` turn C++
// exceptions into Python errors, it becomes the handler's exception again.
class SignalHandlerRaised : public py::builtin_exception {
 public:
  explicit SignalHandlerRaised(py::error_already_set raised);
  void set_error() const override;  // once

 private:
  mutable py::error_already_set raised_;
};

// Runs the handlers of the signals that came meanwhile (on the main thread, which alone runs
// them); throws SignalHandlerRaised when one of them raised.
void run_pending_signal_handlers();

// Counts the items of one walk and runs the pending handlers every kItemsBetweenSignalChecks.
// Loops that nest (a sequence of sequences, a dict of lists) share one, so that many short inner
// loops count as one long one.
class LoopSignalCheck {
 public:
  void item_read() {
    if (++items_ < kItemsBetweenSignalChecks) return;
    items_ = 0;
    run_pending_signal_handlers();
  }

 private:
  unsigned items_ = 0;
};

}  // namespace kordune::python
