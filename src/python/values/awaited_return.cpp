#include "python/values/awaited_return.h"

#include <Python.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "core/utils/built_once.h"
#include "core/utils/fork_reset.h"

namespace kordune::python {
namespace {

struct Awaited {
  std::mutex mutex;
  std::condition_variable none_left;
  std::size_t count = 0;
  std::uint64_t progress = 0;  // steps noted by the threads waited for

  // Never destroyed: returns may still end while the process exits.
  static Awaited& instance() {
    static constinit BuiltOnce<Awaited> awaited("awaited returns");
    return awaited.get([] {
      auto* made = new Awaited();
      // A forked child has none of the threads its parent waited for.
      reset_across_fork(made->mutex, [made] {
        new (&made->none_left) std::condition_variable();
        made->count = 0;
      });
      return made;
    });
  }
};

constexpr const char* kThreadEndKey = "kordune.awaited_return";

void end_on_release(PyObject* capsule) {
  delete static_cast<AwaitedReturn*>(PyCapsule_GetPointer(capsule, kThreadEndKey));
}

}  // namespace

AwaitedReturn AwaitedReturn::expect() {
  Awaited& awaited = Awaited::instance();
  std::lock_guard lock(awaited.mutex);
  ++awaited.count;
  AwaitedReturn made;
  made.counted_ = true;
  return made;
}

AwaitedReturn& AwaitedReturn::operator=(AwaitedReturn&& other) noexcept {
  if (this != &other) {
    reset();
    counted_ = other.counted_;
    other.counted_ = false;
  }
  return *this;
}

void AwaitedReturn::reset() noexcept {
  if (!counted_) return;
  counted_ = false;
  Awaited& awaited = Awaited::instance();
  std::lock_guard lock(awaited.mutex);
  if (awaited.count > 0 && --awaited.count == 0) awaited.none_left.notify_all();
}

void keep_until_this_thread_ends(AwaitedReturn awaited) {
  // The thread's dict goes when its thread state is cleared: once it has ended, or when the
  // finalizing interpreter lets go of a thread that never came back.
  PyObject* dict = PyThreadState_GetDict();
  if (!dict) return;
  PyObject* kept = PyDict_GetItemString(dict, kThreadEndKey);  // borrowed
  if (kept) return;  // an earlier return of this thread is kept already
  auto held = std::make_unique<AwaitedReturn>(std::move(awaited));
  PyObject* capsule = PyCapsule_New(held.get(), kThreadEndKey, &end_on_release);
  if (!capsule) {
    PyErr_Clear();
    return;
  }
  held.release();
  if (PyDict_SetItemString(dict, kThreadEndKey, capsule) != 0) PyErr_Clear();
  Py_DECREF(capsule);
}

void note_return_progress() noexcept {
  Awaited& awaited = Awaited::instance();
  std::lock_guard lock(awaited.mutex);
  ++awaited.progress;
  awaited.none_left.notify_all();
}

bool wait_for_awaited_returns(std::chrono::milliseconds still, std::chrono::milliseconds at_most) {
  using Clock = std::chrono::steady_clock;
  Awaited& awaited = Awaited::instance();
  std::unique_lock lock(awaited.mutex);
  const Clock::time_point end = Clock::now() + at_most;
  for (;;) {
    const std::uint64_t seen = awaited.progress;
    const Clock::time_point idle_end = std::min(Clock::now() + still, end);
    awaited.none_left.wait_until(lock, idle_end,
                                 [&] { return awaited.count == 0 || awaited.progress != seen; });
    if (awaited.count == 0) return true;
    if (awaited.progress == seen || Clock::now() >= end) return false;
  }
}

}  // namespace kordune::python
