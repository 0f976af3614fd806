// Ending an asyncio event loop whose task the module's exit hook stopped, on a thread that the
// interpreter ends at exit.
#pragma once

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// Has `loop` end its run with SystemExit, once per loop, however the stopped task was awaited.
// First the loop's other pending tasks are cancelled and given a few of its rounds (about half a
// second of the loop's time, for which the exit hook waits however busy the machine) to unwind their `finally` blocks, awaits included, as asyncio.run does
// with what is left of its tasks; meanwhile the loop's stop() does nothing, so that neither a
// run_until_complete whose future ends with the cancellation nor a done callback that stops a
// loop run forever ends the run before those rounds. A loop run by hand thus leaves no task
// pending for the garbage collector to report. A loop whose stop() cannot be replaced raises
// SystemExit at once, its other tasks untouched. False when the loop takes no callback (it was
// closed). Holds the interpreter lock.
bool end_loop_at_exit(py::handle loop);

}  // namespace kordune::python
