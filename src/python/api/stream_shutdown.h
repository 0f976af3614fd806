// Stopping the engine's threads before the interpreter goes away.
#pragma once

namespace kordune::python {

// Registers an atexit function that, without the interpreter lock:
// - closes the async run time (after the task in progress; later completions are dropped);
// - tells every blocking whole-document call running on another thread to stop (its workers take
//   no further page; a call started later fails at once) and waits for them at most one second;
// - cancels every live page or table stream and joins its threads,
// so that none of them still runs (or waits for the interpreter lock to release a borrowed
// buffer) while the interpreter finalises. Called once, when the module is built.
void cancel_streams_at_exit();

}  // namespace kordune::python
