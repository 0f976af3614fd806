#include "python/values/interruptible_wait.h"

#include <Python.h>

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/api/worker_threads.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {

namespace py = pybind11;

namespace {

// Short enough that Ctrl-C is answered at once; long enough that the waiting thread, which
// takes the interpreter lock after each slice, costs the other Python threads nothing.
constexpr std::chrono::milliseconds kSlice{50};

// The helper thread's side: whether the work has returned, and how.
struct HelperRun {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::exception_ptr error;

  // Waits at most `limit` (forever when none) for the work to return; true when it has.
  bool wait(std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(mutex);
    if (!limit) {
      finished.wait(lock, [&] { return done; });
      return true;
    }
    return finished.wait_for(lock, *limit, [&] { return done; });
  }
};

}  // namespace

void run_interruptibly(const std::function<void()>& work, const std::function<void()>& stop,
                       const std::function<void()>& ended) {
  auto run = std::make_shared<HelperRun>();
  // `work` lives in the caller's frame, which waits until it has returned.
  std::optional<std::string> refused = WorkerThreads::process().run([run, &work] {
    std::exception_ptr error;
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(run->mutex);
    run->error = error;
    run->done = true;
    run->finished.notify_all();
  });
  if (refused) {
    // No thread to spare: the work runs here, and signals wait until it has ended.
    WithoutInterpreterLock unlocked;
    work();
    if (ended) ended();
    return;
  }
  for (;;) {
    {
      WithoutInterpreterLock unlocked;
      if (run->wait(kSlice)) {
        if (ended) ended();
        break;
      }
    }
    if (PyErr_CheckSignals() == 0) continue;
    py::error_already_set raised;  // the handler's exception, taken out of the interpreter
    {
      WithoutInterpreterLock unlocked;
      stop();
      run->wait(std::nullopt);
      if (ended) ended();
    }
    throw raised;
  }
  if (run->error) std::rethrow_exception(run->error);
}

}  // namespace kordune::python
