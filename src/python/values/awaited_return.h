// AwaitedReturn: a thread whose call the module's exit hook stopped, on its way back into Python.
//
// The hook waits (without the interpreter lock, while they make progress, for a bounded time)
// until every such thread has come back and unwound, so that its `with` and `finally` blocks run, and the locks they hold
// are released, before the exit handlers registered ahead of the module run. A thread that
// Python will not wait for (a daemon thread) counts as back once it has ended; any other one
// once its call has raised.
#pragma once

#include <chrono>

namespace kordune::python {

class AwaitedReturn {
 public:
  // One more return to wait for.
  static AwaitedReturn expect();

  AwaitedReturn() = default;
  AwaitedReturn(AwaitedReturn&& other) noexcept : counted_(other.counted_) {
    other.counted_ = false;
  }
  AwaitedReturn& operator=(AwaitedReturn&& other) noexcept;
  AwaitedReturn(const AwaitedReturn&) = delete;
  AwaitedReturn& operator=(const AwaitedReturn&) = delete;
  // The return has happened. Touches nothing of Python's, so it may end on any thread.
  ~AwaitedReturn() { reset(); }

  void reset() noexcept;
  // Whether a return is still awaited through this object.
  bool counted() const { return counted_; }

 private:
  bool counted_ = false;
};

// Keeps `awaited` until this thread has ended (its thread state is cleared); lets it go at once
// when that cannot be arranged (no memory). Holds the interpreter lock.
void keep_until_this_thread_ends(AwaitedReturn awaited);

// A thread that may still return made a step towards it (its event loop ran a round): the wait
// below goes on. Touches nothing of Python's.
void note_return_progress() noexcept;

// Waits until no return is awaited any more. The threads waited for may be slow to get a turn on
// a busy machine: the wait gives up only once none of them made progress for `still`, or after
// `at_most` in all. Call without the interpreter lock. True when none is left.
bool wait_for_awaited_returns(std::chrono::milliseconds still, std::chrono::milliseconds at_most);

}  // namespace kordune::python
