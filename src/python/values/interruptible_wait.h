// Engine work that the main thread hands to a thread kept for that purpose, and waits for in
// short slices, so that a signal (Ctrl-C) is answered while the work goes on rather than once it
// has ended: between slices the main thread takes the interpreter lock back and runs the pending
// signal handlers; when one of them raises, the work is told to stop and waited for, and the
// handler's exception is raised. Signal handlers run on the main thread only, so other threads
// run their work themselves, with the interpreter lock released.
#pragma once

#include <type_traits>

namespace kordune::python {

// The parts of one run, over the caller's `context`: `work` may throw, `stop` and `ended` may
// not.
struct InterruptibleRun {
  void (*work)(void* context);
  void (*stop)(void* context) noexcept;
  void (*ended)(void* context) noexcept;
  void* context;
};

// Runs `run.work` (engine work only: it never calls into Python) to its end, on the kept thread
// when called from the main thread, else (or when that thread is busy or cannot be started) on
// this thread. The caller holds the interpreter lock, which is given up while the work runs.
// - `stop` must make the work return soon; it runs on this thread, without the lock, once a
//   signal handler has raised.
// - `ended` runs on this thread without the lock once the work has returned or thrown, before
//   the lock is taken back; always, and once.
// Returns only once the work has returned. Throws the signal handler's exception
// (py::error_already_set), or an exception that escaped the work.
void run_interruptibly(const InterruptibleRun& run);

// The same over callables, which stay where they are (in the caller's frame) while the work
// runs: nothing is copied or allocated.
template <class Work, class Stop, class Ended>
void run_interruptibly(Work&& work, Stop&& stop, Ended&& ended) {
  static_assert(std::is_nothrow_invocable_v<Stop&>, "a stop action may not throw");
  static_assert(std::is_nothrow_invocable_v<Ended&>, "an end action may not throw");
  struct Parts {
    Work& work;
    Stop& stop;
    Ended& ended;
  } parts{work, stop, ended};
  run_interruptibly(InterruptibleRun{
      [](void* context) { static_cast<Parts*>(context)->work(); },
      [](void* context) noexcept { static_cast<Parts*>(context)->stop(); },
      [](void* context) noexcept { static_cast<Parts*>(context)->ended(); }, &parts});
}

template <class Work, class Stop>
void run_interruptibly(Work&& work, Stop&& stop) {
  run_interruptibly(work, stop, []() noexcept {});
}

}  // namespace kordune::python
