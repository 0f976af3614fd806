// The blocking calls (extract_text, extract_pages, extract_pages_with_images and their _from_path
// forms, process_pages, extract_tables_from_document, and each step of a table stream): engine
// work that the module's exit hook stops when the interpreter exits while one of them runs on
// another thread, and that a signal handler raising on the calling thread (Ctrl-C) stops at once.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/api/call_scope.h"
#include "python/values/awaited_return.h"
#include "python/values/interruptible_wait.h"

namespace kordune::python {

// A call registered on this thread; when the exit hook has run already, the call is refused as
// end_call_stopped_at_exit says. Holds the interpreter lock.
std::unique_ptr<CallScope> enter_blocking_call(std::string_view prefix);

// The end of a call that the exit hook stopped or refused, on its way back to its Python caller,
// whose `with` and `finally` blocks then run while the interpreter is still whole; `awaited`
// keeps the hook waiting until they have. On a thread that the interpreter ends at exit (a
// daemon thread, or one the threading module does not know) the call raises SystemExit, which
// ends the thread without a word (nothing may be printed while the program exits) and keeps
// `awaited` until the thread has ended; inside an asyncio task it raises CancelledError instead,
// which ends the task quietly however it is awaited, and the task's loop ends its run with
// SystemExit once its other tasks are cancelled (loop_end_at_exit.h). On any other thread, one the program may still wait for, it raises
// ValueError "<prefix>the interpreter is shutting down". Holds the interpreter lock.
[[noreturn]] void end_call_stopped_at_exit(std::string_view prefix, AwaitedReturn awaited);

// Runs `work` (engine work over converted values only) without the interpreter lock, as a call
// the exit hook can stop, waiting for it as run_interruptibly does. A call stopped by the exit
// hook ends as end_call_stopped_at_exit says, whatever the engine returned, once its thread is
// back in Python (it stays out for good when the interpreter has finalized meanwhile); one
// stopped because a signal handler raised raises that handler's exception once its workers have
// ended, and its results are dropped.
template <class Work>
auto run_blocking_call(std::string_view prefix, Work&& work) {
  std::unique_ptr<CallScope> call = enter_blocking_call(prefix);
  std::optional<decltype(work())> result;
  bool stopped = false;
  AwaitedReturn awaited;
  run_interruptibly(
      [&] {
        // The pools the work starts attach to the call, wherever the work runs.
        CallBinding bound(*call);
        result.emplace(std::forward<Work>(work)());
      },
      [&]() noexcept { call->cancel(); },
      [&]() noexcept {
        stopped = call->cancelled();
        // Expected before the call ends, which is all the exit hook waits for until then.
        if (stopped) awaited = AwaitedReturn::expect();
        call.reset();
      });
  if (stopped) end_call_stopped_at_exit(prefix, std::move(awaited));
  return std::move(*result);
}

}  // namespace kordune::python
