// Stopping the engine's threads before the interpreter goes away.
#pragma once

namespace kordune::python {

// Registers an atexit function (run before every exit handler registered ahead of the module)
// that:
// - tells every blocking call running on another thread to stop (its workers take no further
//   page; a call started later on another thread is refused) and waits for them at most a
//   second;
// - cancels every live page or table stream and joins its threads;
// - wakes every awaitable of a page stream that waits under an event loop running in another
//   thread;
// - and waits, for a bounded time, until the threads whose calls it stopped have come back into
//   Python and unwound (see awaited_return.h), so that the locks their `with` blocks hold are
//   free when the exit handlers registered ahead of the module run,
// so that none of the engine's threads still runs (or waits for the interpreter lock to release
// a borrowed buffer) while the interpreter finalises. Called once, when the module is built.
void cancel_streams_at_exit();

}  // namespace kordune::python
