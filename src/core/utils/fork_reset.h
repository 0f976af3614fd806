// Process-wide structures that stay usable in a child forked while other threads use them.
//
// A forked child has only the thread that called fork(). Whatever the parent's other threads
// held or were doing (a lock, a wait on a condition variable, a queued task, a thread count) is
// copied into the child half done. So fork() is made while the structure's lock is held by the
// forking thread, which keeps every other thread out of it; the parent then gives the lock back,
// and the child rebuilds it, unlocked, and resets the structure to what its own threads do.
//
// The registry of these steps is itself built before any thread can use it: its state is
// constant-initialized, and its pthread_atfork handlers are installed when the library is
// loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <new>

namespace kordune {

// How many forks lie between the process that started the program and this one: a value
// stamped with it tells whether the thread that stamped it is in this process. Raised in a
// forked child before any of the handlers below run.
std::uint64_t fork_generation() noexcept;

// The three steps around fork() of one structure, each run on the forking thread.
struct ForkHandlers {
  std::function<void()> prepare;  // before fork(): take the structure's locks
  std::function<void()> parent;   // after fork(), in the parent: give them back
  std::function<void()> child;    // after fork(), in the child: rebuild them and reset
};

// Registers `handlers` for the life of the process (the structure must never be destroyed).
// The prepare steps run in the reverse order of registration and the others in that order, as
// with pthread_atfork: a structure whose code takes another one's lock while holding its own
// registers after it (its first use then comes after the other's, which it uses).
void add_fork_handlers(ForkHandlers handlers);

// The usual handlers: `mutex` is held across fork(); in the child it is rebuilt unlocked and
// then `reset_in_child` runs, without the lock, to rebuild the structure's condition variables
// (their waiters are gone) and forget the parent's threads and tasks.
template <class Mutex>
void reset_across_fork(Mutex& mutex, std::function<void()> reset_in_child) {
  add_fork_handlers({[&mutex] { mutex.lock(); }, [&mutex] { mutex.unlock(); },
                     [&mutex, reset = std::move(reset_in_child)] {
                       // Held by this thread in the parent's copy; built anew rather than
                       // unlocked, so that no state of the parent's lock carries over.
                       new (&mutex) Mutex();
                       if (reset) reset();
                     }});
}

}  // namespace kordune
