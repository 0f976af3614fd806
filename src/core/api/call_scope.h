// CallScope: one blocking whole-document call in progress (the text, page-list, image and table
// calls), registered for as long as the scope lives on the thread that runs the call, so that
// the process can tell every such call to stop before it exits (stop_running_calls).
//
// Telling a call to stop sets its cancel flag and runs the stop actions attached to it: every
// worker pool started on the call's thread attaches its own (its workers then take no further
// page), and the image driver reads the flag between pages. The call's work may run on another
// thread than the one that registered it, which then binds the call there (CallBinding). A
// worker that outlives the exit stays safe, since the tables it reads are never destroyed;
// stopping the calls is what lets it end first.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace kordune {

struct CallState;

const std::atomic<bool>* current_call_stop_flag();

class CallScope {
 public:
  // Registers a call on this thread until the scope ends; nothing once stop_running_calls has
  // run (a call started then would run while the process tears down), except on the thread
  // that ran it.
  static std::unique_ptr<CallScope> enter();

  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
  ~CallScope();

  // Whether the call has been told to stop.
  bool cancelled() const;
  // Tells the call to stop, as stop_running_calls does.
  void cancel();

 private:
  CallScope(std::shared_ptr<CallState> state, CallScope* outer);

  std::shared_ptr<CallState> state_;
  CallScope* outer_;  // the scope this one replaced on its thread, if any

  friend class CallStopHook;
  friend class CallBinding;
  friend const std::atomic<bool>* current_call_stop_flag();
};

// Makes `call` the call running on this thread for as long as the binding lives: the thread
// that does a call's work when that is not the thread that entered it.
class CallBinding {
 public:
  explicit CallBinding(CallScope& call);
  CallBinding(const CallBinding&) = delete;
  CallBinding& operator=(const CallBinding&) = delete;
  ~CallBinding();

 private:
  CallScope* outer_;
};

// A stop action attached to a call. Detached when reset, destroyed or assigned over; detaching
// waits for a run of the action in progress, so that what the action refers to may go right
// after.
class CallStopHook {
 public:
  CallStopHook() = default;
  CallStopHook(CallStopHook&& other) noexcept;
  CallStopHook& operator=(CallStopHook&& other) noexcept;
  ~CallStopHook() { reset(); }

  // Attaches `stop` to the call running on this thread: it runs once, when the call is told to
  // stop, or at once when it already was. Nothing is attached when no call runs here.
  static CallStopHook attach_to_current_call(std::function<void()> stop);

  void reset() noexcept;

 private:
  std::shared_ptr<CallState> call_;
  std::uint64_t id_ = 0;
};

// Whether the call running on this thread has been told to stop (false when none runs here).
bool current_call_cancelled();
// The flag set when the call running on this thread is told to stop; null when none runs here.
const std::atomic<bool>* current_call_stop_flag();

// Refuses every new call from now on, except those entered later on the thread that did this
// first (at exit, the thread that runs the exit handlers, whose calls then hold everything they
// use); tells every running call to stop, and waits until all of them have ended or `limit` has
// passed. Returns how many are still running.
std::size_t stop_running_calls(std::chrono::milliseconds limit);

// Whether stop_running_calls has run on another thread: this thread's calls are refused from
// then on, and those it had running were told to stop.
bool calls_closed_to_this_thread();

// Calls running now (for the tests).
std::size_t running_call_count();

// Lets every thread enter calls again after stop_running_calls, as in a fresh process (for the
// tests, which stop the calls more than once in one process).
void reopen_calls_for_testing();

}  // namespace kordune
