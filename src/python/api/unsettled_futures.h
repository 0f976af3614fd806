// Futures that a thread of the async run time is to settle. A forked child has none of the
// parent's runtime threads, nor the tasks queued for them: the futures they were to settle fail
// there at once, with a RuntimeError that says so, instead of leaving their awaiters waiting
// for good.
#pragma once

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// RuntimeError's text for such a future awaited in a forked child.
inline constexpr const char* kAwaitableOfParentProcess =
    "this awaitable was to be completed by a thread of the process that made it, which a "
    "forked child does not have: make a new one in the child";

// Notes `future`, which a runtime task settles later; held weakly. Holds the interpreter lock.
void track_unsettled_future(py::handle future);

}  // namespace kordune::python
