// The event loop of a thread that forks, in the child. The child goes on running it, asleep in
// its select() when the fork came from a signal handler that Python ran there: only the loop's
// wake-up can end that sleep, so that the awaits the fork hooks settle (those of the parent's
// streams and run time, which fail in the child) raise at once. But an asyncio loop's wake-up
// pipe, and its epoll instance, are shared with the parent after a fork: a byte written by one
// process may be read by the other, which would leave the child asleep, or the parent waiting
// for a page that came. So in the child the loop first gets a wake-up pipe and an epoll instance
// of its own, under the same descriptor numbers (with the same descriptors registered), and
// then its wake-up.
#pragma once

namespace kordune::python {

// Registers the fork hooks that do so, once per process (a child inherits them). Holds the
// interpreter lock.
void wake_forked_loops_after_forks();

}  // namespace kordune::python
