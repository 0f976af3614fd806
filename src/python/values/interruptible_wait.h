// Engine work that runs on a helper thread while the calling Python thread waits for it in short
// slices, so that a signal (Ctrl-C) is answered while the work goes on rather than once it has
// ended: between slices the waiting thread takes the interpreter lock back and runs the pending
// signal handlers; when one of them raises, the work is told to stop and waited for, and the
// handler's exception is raised.
#pragma once

#include <functional>

namespace kordune::python {

// Runs `work` (engine work only: it never calls into Python) to its end on a thread of the
// process's WorkerThreads, or on this thread when none can be had. The caller holds the
// interpreter lock, which is given up while it waits.
// - `stop` must make `work` return soon; it runs on this thread, without the lock, once a signal
//   handler has raised.
// - `ended`, if given, runs on this thread without the lock once `work` has returned, before the
//   lock is taken back.
// Throws the signal handler's exception (py::error_already_set), or an exception that escaped
// `work`; either only after `work` has returned.
void run_interruptibly(const std::function<void()>& work, const std::function<void()>& stop,
                       const std::function<void()>& ended = {});

}  // namespace kordune::python
