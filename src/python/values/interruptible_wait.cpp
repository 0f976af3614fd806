#include "python/values/interruptible_wait.h"

#include <Python.h>
#include <pthread.h>

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "core/utils/built_once.h"
#include "core/utils/fork_reset.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {

namespace py = pybind11;

namespace {

// Short enough that Ctrl-C is answered at once; long enough that the main thread, which takes
// the interpreter lock after each slice, costs the other Python threads nothing.
constexpr std::chrono::milliseconds kSlice{50};

// The thread that runs the main thread's work: started by the first run handed to it and kept
// for the life of the process (a forked child starts one of its own). It runs one work at a
// time; a run is handed over, taken and collected (by its HandedRun) before the next.
class KeptThread {
 public:
  // Never destroyed: the thread waits in it until the process ends.
  static KeptThread& instance();

  // Hands `run` to the thread; false when it is busy (a signal handler of the main thread
  // calls while a work runs) or no thread can be started.
  bool hand_over(const InterruptibleRun& run);
  // Waits at most `limit` for the handed work to return; true when it has.
  bool wait_for(std::chrono::milliseconds limit);
  // Waits for the handed work to return, then frees the thread for the next run; returns what
  // the work threw.
  std::exception_ptr collect();

 private:
  KeptThread() = default;
  void serve();
  void reset_in_child();

  std::mutex mutex_;
  std::condition_variable handed_;
  std::condition_variable returned_;
  bool started_ = false;
  const InterruptibleRun* run_ = nullptr;  // handed over and not collected yet
  pthread_t handed_by_{};                  // the thread that handed it over
  bool taken_ = false;                     // the thread has begun it
  bool done_ = false;                      // it has returned
  std::exception_ptr error_;
};

KeptThread& KeptThread::instance() {
  static constinit BuiltOnce<KeptThread> kept("kept thread");
  return kept.get([] {
    auto* made = new KeptThread();
    reset_across_fork(made->mutex_, [made] { made->reset_in_child(); });
    return made;
  });
}

void KeptThread::reset_in_child() {
  // The thread is not in the child, and neither is the run it was given, unless a signal
  // handler of the thread that waits for that run forked: the run then counts as failed, so
  // that its caller does not wait for ever.
  new (&handed_) std::condition_variable();
  new (&returned_) std::condition_variable();
  started_ = false;
  if (run_ == nullptr || done_) return;
  if (!pthread_equal(handed_by_, pthread_self())) {
    run_ = nullptr;
    return;
  }
  done_ = true;
  error_ = std::make_exception_ptr(
      std::runtime_error("the call's work was left behind in the parent process by fork()"));
}

bool KeptThread::hand_over(const InterruptibleRun& run) {
  std::lock_guard lock(mutex_);
  if (run_ != nullptr) return false;
  if (!started_) {
    try {
      std::thread([this] { serve(); }).detach();
    } catch (const std::exception&) {  // std::system_error, or no memory for the thread
      return false;
    }
    started_ = true;
  }
  run_ = &run;
  handed_by_ = pthread_self();
  taken_ = false;
  done_ = false;
  error_ = nullptr;
  handed_.notify_one();
  return true;
}

bool KeptThread::wait_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return returned_.wait_for(lock, limit, [&] { return done_; });
}

std::exception_ptr KeptThread::collect() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [&] { return done_; });
  run_ = nullptr;
  return std::exchange(error_, nullptr);
}

void KeptThread::serve() {
  for (;;) {
    const InterruptibleRun* run;
    {
      std::unique_lock lock(mutex_);
      handed_.wait(lock, [&] { return run_ != nullptr && !taken_; });
      taken_ = true;
      run = run_;
    }
    std::exception_ptr error;
    try {
      run->work(run->context);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    done_ = true;
    returned_.notify_one();
  }
}

// A run handed to the kept thread. Until it is finished (the work has returned and `ended` has
// run), the caller's frame, which the work refers to, stays: whatever leaves that frame early
// waits here, without the interpreter lock, for the work to return.
class HandedRun {
 public:
  explicit HandedRun(const InterruptibleRun& run)
      : run_(run), kept_(KeptThread::instance()), handed_(kept_.hand_over(run)) {}
  HandedRun(const HandedRun&) = delete;
  HandedRun& operator=(const HandedRun&) = delete;
  ~HandedRun() {
    if (handed_ && !finished_) {
      WithoutInterpreterLock unlocked;
      finish();
    }
  }

  bool handed() const { return handed_; }
  bool wait_for(std::chrono::milliseconds limit) { return kept_.wait_for(limit); }
  // Waits for the work, then runs `ended`; without the interpreter lock.
  void finish() noexcept {
    try {
      error_ = kept_.collect();
    } catch (...) {  // std::system_error from the lock: the thread cannot be waited for
      error_ = std::current_exception();
    }
    finished_ = true;
    run_.ended(run_.context);
  }
  // What the work threw, if anything; once finished.
  void rethrow_error() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  const InterruptibleRun& run_;
  KeptThread& kept_;
  const bool handed_;
  bool finished_ = false;
  std::exception_ptr error_;
};

// The work on this thread, with the interpreter lock released; signals wait until it has ended.
void run_here(const InterruptibleRun& run) {
  std::exception_ptr error;
  {
    WithoutInterpreterLock unlocked;
    try {
      run.work(run.context);
    } catch (...) {
      error = std::current_exception();
    }
    run.ended(run.context);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace

void run_interruptibly(const InterruptibleRun& run) {
  // Only the main thread runs signal handlers: any other waits for nothing but the work.
  if (!_PyOS_IsMainThread()) {
    run_here(run);
    return;
  }
  HandedRun handed(run);
  if (!handed.handed()) {
    run_here(run);
    return;
  }
  for (;;) {
    {
      WithoutInterpreterLock unlocked;
      if (handed.wait_for(kSlice)) {
        handed.finish();
        break;
      }
    }
    if (PyErr_CheckSignals() == 0) continue;
    py::error_already_set raised;  // the handler's exception, taken out of the interpreter
    {
      WithoutInterpreterLock unlocked;
      run.stop(run.context);
      handed.finish();
    }
    throw raised;
  }
  handed.rethrow_error();
}

}  // namespace kordune::python
