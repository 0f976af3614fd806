// Stopping the engine's stream threads before the interpreter goes away.
#pragma once

namespace kordune::python {

// Registers an atexit function that closes the async run time (after the task in progress;
// later completions are dropped), then cancels every live page or table stream and joins its
// threads, so that none of them still runs (or waits for the interpreter lock to release a
// borrowed buffer) while the interpreter finalises. Called once, when the module is built.
void cancel_streams_at_exit();

}  // namespace kordune::python
