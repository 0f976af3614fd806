// The event loops that await the module's awaitables, as the exit hook needs them.
//
// When the interpreter exits, a loop of another thread (a daemon thread's) may stand between two
// awaits of a stream: its task runs, or waits for a turn on a busy machine. At its next await of
// the module the task ends, and so does the loop's run, once its other tasks have had their
// rounds (loop_end_at_exit.h); the exit hook waits for that. So the hook does not look only at
// the awaits under way: each loop that awaited the module, and still runs, is waited for through
// a few of its own rounds, however long the machine takes to give them, in which a task between
// two awaits reaches the next one.
#pragma once

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// Notes `loop`, under which an await of the module starts on this thread. Costs a comparison
// when it is the loop this thread noted last. Holds the interpreter lock.
void note_reading_loop(py::handle loop);

// The exit hook, holding the interpreter lock: every loop noted in this process that still runs,
// on another thread than this one, is waited for (awaited_return.h) through its next few rounds.
void wait_for_reading_loops_at_exit();

}  // namespace kordune::python
