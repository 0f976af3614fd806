// The blocking whole-document calls (extract_text, extract_pages, extract_pages_with_images and
// their _from_path forms, process_pages, extract_tables_from_document): engine work that the
// module's exit hook stops when the interpreter exits while one of them runs on another thread,
// and that a signal handler raising on the calling thread (Ctrl-C) stops at once.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/api/call_scope.h"
#include "python/values/interruptible_wait.h"

namespace kordune::python {

// A call registered on this thread; when the exit hook has run already, the call is refused as
// end_call_stopped_at_exit says. Holds the interpreter lock.
std::unique_ptr<CallScope> enter_blocking_call(std::string_view prefix);

// On a thread that the interpreter ends at exit (a daemon thread, or one the threading module
// does not know), whose call the exit hook stopped or refused: gives the interpreter lock up and
// stays until the process has ended, as the interpreter ends such a thread once it finalizes.
// No error reaches that thread's Python code while the program exits (printing one then can
// abort the process, when the thread is ended while it holds the lock of a buffered stderr).
// Returns on any other thread: one the program may still wait for. Holds the interpreter lock.
void leave_if_a_daemon_at_exit();

// The end of a call that the exit hook stopped or refused: leave_if_a_daemon_at_exit, then
// ValueError "<prefix>the interpreter is shutting down".
[[noreturn]] void end_call_stopped_at_exit(std::string_view prefix);

// Runs `work` (engine work over converted values only) without the interpreter lock, as a call
// the exit hook can stop, waiting for it as run_interruptibly does. A call stopped by the exit
// hook ends as end_call_stopped_at_exit says, if its thread ever comes back to Python, whatever
// the engine returned; one stopped because a signal handler raised raises that handler's
// exception once its workers have ended, and its results are dropped.
template <class Work>
auto run_blocking_call(std::string_view prefix, Work&& work) {
  std::unique_ptr<CallScope> call = enter_blocking_call(prefix);
  std::optional<decltype(work())> result;
  bool stopped = false;
  run_interruptibly(
      [&] {
        // The pools the work starts attach to the call, wherever the work runs.
        CallBinding bound(*call);
        result.emplace(std::forward<Work>(work)());
      },
      [&]() noexcept { call->cancel(); },
      [&]() noexcept {
        stopped = call->cancelled();
        // Ended before the lock is asked for: the exit hook waits for the engine work only.
        call.reset();
      });
  if (stopped) end_call_stopped_at_exit(prefix);
  return std::move(*result);
}

}  // namespace kordune::python
