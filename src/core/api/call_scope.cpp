/*
 * Keeps a process-wide list of the blocking calls in progress so that they can be told to stop and
 * waited for. Entering a call puts a shared CallState in the list and makes its scope the thread's
 * current one; hooks and flag lookups then find the state through that thread-local pointer. A
 * stop closes the list, cancels a copy of it, and waits until scopes that end have emptied it. Two
 * kinds of lock are used, the registry's for the list and each state's for its actions, and
 * neither is taken while holding the other.
 */
#include "core/api/call_scope.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "core/utils/built_once.h"
#include "core/utils/fork_reset.h"

namespace kordune {

// Shared by the scope, the registry, the attached hooks and a stop in progress, so it can outlive
// the scope.
struct CallState {
  std::atomic<bool> cancelled{false};
  // Guards the stop actions, and is held while they run (see CallStopHook::reset).
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> stops;
  std::uint64_t next_id = 1;

  void cancel() {
    std::lock_guard lock(mutex);
    // The flag flips under the mutex, so an action being attached is either already in the list
    // and run below, or sees the flag and runs at once. A second cancel finds true and runs
    // nothing.
    if (cancelled.exchange(true)) return;
    for (auto& entry : stops) entry.second();
  }
};

namespace {

struct CallRegistry {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<std::shared_ptr<CallState>> calls;
  bool closed = false;
  // The thread that closed the registry, which may still enter calls.
  pthread_t closer{};

  // Never destroyed: calls may still end while the process exits.
  static CallRegistry& instance();
};

CallRegistry& CallRegistry::instance() {
  static constinit BuiltOnce<CallRegistry> registry("call registry");
  return registry.get([] {
    auto* made = new CallRegistry();
    // A forked child runs none of the calls of the parent's other threads; and it is a process
    // of its own, not the one that exits, even when forked after the calls were stopped there.
    reset_across_fork(made->mutex, [made] {
      // Built over the old objects without destroying them: the parent's waiters do not exist in
      // the child, and the old list names calls that will not end here.
      new (&made->ended) std::condition_variable();
      new (&made->calls) std::vector<std::shared_ptr<CallState>>();
      made->closed = false;
      made->closer = pthread_t{};
    });
    return made;
  });
}

// The innermost call running on this thread.
thread_local CallScope* t_current = nullptr;

}  // namespace

CallScope::CallScope(std::shared_ptr<CallState> state, CallScope* outer)
    : state_(std::move(state)), outer_(outer) {}

std::unique_ptr<CallScope> CallScope::enter() {
  auto state = std::make_shared<CallState>();
  CallRegistry& registry = CallRegistry::instance();
  {
    std::lock_guard lock(registry.mutex);
    // Tested under the same lock that adds the call, so a concurrent stop either finds the call in
    // the list or has it refused here.
    if (registry.closed && !pthread_equal(registry.closer, pthread_self())) return nullptr;
    registry.calls.push_back(state);
  }
  std::unique_ptr<CallScope> scope(new CallScope(std::move(state), t_current));
  t_current = scope.get();
  return scope;
}

CallScope::~CallScope() {
  // Scopes nested on a thread must end innermost first, on the thread that entered them, or this
  // puts back the wrong scope.
  t_current = outer_;
  CallRegistry& registry = CallRegistry::instance();
  std::lock_guard lock(registry.mutex);
  std::erase(registry.calls, state_);
  registry.ended.notify_all();
}

bool CallScope::cancelled() const { return state_->cancelled.load(); }

void CallScope::cancel() { state_->cancel(); }

CallBinding::CallBinding(CallScope& call) : outer_(t_current) { t_current = &call; }

CallBinding::~CallBinding() { t_current = outer_; }

// The moved-from hook is left with a null call_, so its own reset does nothing and the action
// stays attached once.
CallStopHook::CallStopHook(CallStopHook&& other) noexcept
    : call_(std::move(other.call_)), id_(other.id_) {}

CallStopHook& CallStopHook::operator=(CallStopHook&& other) noexcept {
  if (this != &other) {
    reset();
    call_ = std::move(other.call_);
    id_ = other.id_;
  }
  return *this;
}

CallStopHook CallStopHook::attach_to_current_call(std::function<void()> stop) {
  CallStopHook hook;
  if (t_current == nullptr) return hook;
  CallState& call = *t_current->state_;
  std::lock_guard lock(call.mutex);
  if (call.cancelled.load()) {
    // Runs with the call's mutex held, as in cancel, so an action must not attach or reset a hook
    // of the same call: the mutex is not recursive.
    stop();
    return hook;
  }
  hook.call_ = t_current->state_;
  hook.id_ = call.next_id++;
  call.stops.emplace_back(hook.id_, std::move(stop));
  return hook;
}

void CallStopHook::reset() noexcept {
  if (!call_) return;
  {
    std::lock_guard lock(call_->mutex);
    std::erase_if(call_->stops, [&](const auto& entry) { return entry.first == id_; });
  }
  call_.reset();
}

bool current_call_cancelled() { return t_current != nullptr && t_current->cancelled(); }

// The pointer leads into the call's state and does not keep it alive, so it must not be used after
// the call has ended.
const std::atomic<bool>* current_call_stop_flag() {
  return t_current != nullptr ? &t_current->state_->cancelled : nullptr;
}

std::size_t stop_running_calls(std::chrono::milliseconds limit) {
  // Fixed before the stop actions run, so the time they take counts against the limit, though the
  // limit does not interrupt them.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  CallRegistry& registry = CallRegistry::instance();
  std::vector<std::shared_ptr<CallState>> running;
  {
    std::lock_guard lock(registry.mutex);
    // Calls stopped again, from another thread, leave the first closer's calls allowed.
    if (!registry.closed) {
      registry.closed = true;
      registry.closer = pthread_self();
    }
    // Copied so that the actions run without the registry lock, which ending calls need; the
    // shared pointers keep states valid if their calls end meanwhile.
    running = registry.calls;
  }
  for (const std::shared_ptr<CallState>& call : running) call->cancel();
  std::unique_lock lock(registry.mutex);
  registry.ended.wait_until(lock, deadline, [&] { return registry.calls.empty(); });
  return registry.calls.size();
}

bool calls_closed_to_this_thread() {
  CallRegistry& registry = CallRegistry::instance();
  std::lock_guard lock(registry.mutex);
  return registry.closed && !pthread_equal(registry.closer, pthread_self());
}

std::size_t running_call_count() {
  CallRegistry& registry = CallRegistry::instance();
  std::lock_guard lock(registry.mutex);
  return registry.calls.size();
}

// Calls already told to stop stay cancelled; only entering is allowed again.
void reopen_calls_for_testing() {
  CallRegistry& registry = CallRegistry::instance();
  std::lock_guard lock(registry.mutex);
  registry.closed = false;
  registry.closer = pthread_t{};
}

}  // namespace kordune
