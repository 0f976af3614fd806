// Where the unwinding with which a finalizing interpreter ends a thread (pthread_exit) stops.
// Kept apart from Python's headers: the engine's tests check it without an interpreter.
#pragma once

#include <chrono>
#include <exception>
#include <thread>

namespace kordune::python {

// Never returns: the thread stays where it is until the process has ended. For a thread that
// holds nothing of the interpreter's, such as one the finalizing interpreter is unwinding.
[[noreturn]] inline void stay_until_the_process_ends() noexcept {
  // What the thread holds of its own is left to the process.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Where the unwinding with which a finalizing interpreter ends this thread stops: a scope whose
// end, reached by that unwinding, never comes, the thread staying there. A C++ exception passes
// on, and so does the scope's end once `passed()` says the code in it returned.
//
// A handler that catches the unwinding (catch (abi::__forced_unwind&)) would do the same, but
// catching it while the thread handles an exception already (a close in a catch block, say)
// aborts the process; the destructor of a local is no handler, and runs either way.
class UnwindingStopsHere {
 public:
  UnwindingStopsHere() noexcept : exceptions_(std::uncaught_exceptions()) {}
  UnwindingStopsHere(const UnwindingStopsHere&) = delete;
  UnwindingStopsHere& operator=(const UnwindingStopsHere&) = delete;
  ~UnwindingStopsHere() {
    // The unwinding is no C++ exception: none more is on its way than when the scope began.
    if (armed_ && std::uncaught_exceptions() == exceptions_) stay_until_the_process_ends();
  }
  void passed() noexcept { armed_ = false; }

 private:
  int exceptions_;
  bool armed_ = true;
};

}  // namespace kordune::python
