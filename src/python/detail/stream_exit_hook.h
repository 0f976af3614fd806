// The interpreter-exit hook of the stream machinery. Stream threads are detached, so one could
// still run, or try to take the interpreter lock, while the interpreter finalises and the process
// destroys what it uses. The hook runs among the interpreter's exit functions, while the
// interpreter still works: it closes the async run time (waiting for the task in progress) and
// cancels every live page and table stream and joins its threads, with the interpreter lock
// released so that a thread releasing a borrowed buffer can take it.
#pragma once

namespace kordune::python {

// Installs the hook once (with Python's atexit); later calls do nothing. Called, holding the
// interpreter lock, by whatever first starts a stream thread or the async run time, so that
// importing the module sets nothing up. Raises the Python error when atexit cannot be used.
void ensure_stream_exit_hook();

}  // namespace kordune::python
