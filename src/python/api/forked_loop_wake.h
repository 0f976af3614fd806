// The event loop of a thread that forks, in the child. The child goes on running it, asleep in
// its select() when the fork came from a signal handler that Python ran there: only the loop's
// wake-up can end that sleep, so that the awaits the fork hooks settle (those of the parent's
// streams and run time, which fail in the child) raise at once. But an asyncio loop's wake-up
// pipe, and its epoll instance, are shared with the parent after a fork: a byte written by one
// process may be read by the other, which would leave the child asleep, or the parent waiting
// for a page that came. So in the child a loop of asyncio whose selector is of a kind the module
// knows (loop_watch.h) first gets a wake-up pipe and an epoll instance of its own, under the
// same descriptor numbers, watching what its selector held at the fork (read in the parent
// before it: the parent may change its own right after), and then its wake-up.
//
// A loop of asyncio whose selector is of another kind (one that wraps epoll and delegates to
// it, say) keeps its wake-up and whatever its selector holds: a new wake-up pipe would be one
// that such a selector never watches. It is woken through its own wake-up, which its parent's
// copy may take instead (a wake-up for nothing there).
//
// A loop of another kind is not woken, nor are its descriptors touched. uvloop's, above all:
// libuv keeps its epoll instance, its wake-up descriptor and a submission ring mapped shared
// with the parent, so anything the child's copy does with them (a wake-up written, a poll, a
// descriptor added or removed) can take the parent's wake-ups or corrupt its ring, which hangs
// or aborts the parent. The awaits the hooks settle then resume when the child's program runs
// the loop's callbacks: under uvloop, which runs Python's signal handlers from its callbacks
// too, a fork on the loop's thread comes while it is awake, and they resume as soon as the
// callback that forked returns to the loop, should the program let it run again.
//
// A loop that did not run at the fork, but was made before it (a loop the program made and
// then forked, or one that asyncio.run had made when a signal handler forked), is the child's to
// run as well, and shares its wake-up with the parent's copy: a wake-up that a runtime thread
// of the child writes may be read by the parent's loop, and the child then sleeps for good with
// its page served. So an await of the module first gives its loop a wake-up of its own, in the
// same way (for the selectors the module knows), when the loop's wake-up was made by another
// process.
#pragma once

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// Registers the fork hooks that do so, once per process (a child inherits them). Called when an
// awaitable source of the module is made, so that a fork at any moment after that, before its
// first await included, is handled. Holds the interpreter lock.
void wake_forked_loops_after_forks();

// On the thread that runs `loop`, while it runs no select(): an asyncio selector loop whose
// wake-up was made by another process (it was inherited through a fork) gets one of its own, as
// above; other loops are left alone. Once per loop and process, holding the interpreter lock.
void own_wake_up_of_running_loop(py::handle loop);

// The same for the loop running on this thread, if any, before an await of a stream of the
// parent is refused in a child that runs a loop made before the fork: the parent's copy of that
// loop may be waiting for its pages. Python errors are dropped.
void own_wake_up_of_this_threads_loop() noexcept;

}  // namespace kordune::python
