#include "python/values/loop_end_at_exit.h"

#include <memory>

#include "python/values/awaited_return.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

constexpr const char* kEndedLoopKey = "kordune.loop_stopped_at_exit";
// Rounds of the loop given to the cancelled tasks: the first ones at once, the others this far
// apart.
constexpr int kPromptRounds = 10;
constexpr int kPausedRounds = 50;
constexpr double kRoundPause = 0.01;
// Rounds without a pending task before the run ends: the callbacks of the last tasks to end run
// meanwhile, and through them those of the futures that awaited the tasks (gather's, whose
// run_until_complete reads its outcome and then stops the loop: see begin_ending()).
constexpr int kQuietRounds = 4;

// One loop's ending, shared by its callbacks and its replaced stop(). The loop is borrowed: the
// callbacks run only while it runs, and the replaced stop() is its own attribute.
struct LoopEnding {
  py::handle loop;
  bool stop_replaced = false;
  int rounds = 0;
  int quiet = 0;  // rounds in a row without a pending task
  // The run has ended: a round still queued does nothing when the loop runs again (asyncio.run
  // runs it to finish its async generators).
  bool over = false;
};

[[noreturn]] void raise_system_exit() {
  PyErr_SetNone(PyExc_SystemExit);
  throw py::error_already_set();
}

// Gives the loop its class's stop() back (its ending is over, or its run ends now).
void restore_stop(LoopEnding& ending) {
  if (!ending.stop_replaced) return;
  ending.stop_replaced = false;
  if (PyObject_DelAttrString(ending.loop.ptr(), "stop") != 0) PyErr_Clear();
}

[[noreturn]] void end_now(LoopEnding& ending) {
  restore_stop(ending);
  ending.over = true;
  raise_system_exit();
}

// The loop's tasks that are not done yet.
py::list pending_tasks(py::handle loop) {
  return py::list(call_python_method(python_module("asyncio"), "all_tasks", {loop}));
}

void next_round(const std::shared_ptr<LoopEnding>& ending);

void queue_round(const std::shared_ptr<LoopEnding>& ending) {
  const py::cpp_function round([ending] { next_round(ending); });
  if (ending->rounds < kPromptRounds || ending->quiet > 0) {
    call_python_method(ending->loop, "call_soon", {round});
  } else {
    call_python_method(ending->loop, "call_later", {py::float_(kRoundPause), round});
  }
}

// A round of the loop has passed: its run ends a few rounds after no task is left, or when
// the time given is up.
void next_round(const std::shared_ptr<LoopEnding>& ending) {
  if (ending->over) return;
  ++ending->rounds;
  note_return_progress();  // the exit hook waits for these rounds, however long they take
  try {
    ending->quiet = pending_tasks(ending->loop).empty() ? ending->quiet + 1 : 0;
    if (ending->stop_replaced && ending->rounds <= kPromptRounds + kPausedRounds &&
        ending->quiet < kQuietRounds) {
      queue_round(ending);
      return;
    }
  } catch (py::error_already_set&) {
    // Raised out of the callback, it would be printed; the run ends all the same.
  }
  end_now(*ending);
}

// The first callback: the other tasks are cancelled, and the loop's stop() no longer stops it.
// run_until_complete stops the loop as soon as its future is done (after its callback has read
// the future's outcome), and a loop run forever may be stopped by a task's done callback; both
// come in the round that cancels the other tasks, whose rounds to unwind are yet to come. The
// run ends with SystemExit, the program's own exit, once those rounds are over, rather than
// give back the cancellation.
void begin_ending(const std::shared_ptr<LoopEnding>& ending) {
  const py::cpp_function stop_later([] {}, py::name("stop"));
  if (PyObject_SetAttrString(ending->loop.ptr(), "stop", stop_later.ptr()) != 0) {
    PyErr_Clear();  // a loop class without an instance dict: no round for its tasks
    raise_system_exit();
  }
  ending->stop_replaced = true;
  try {
    for (const py::handle task : pending_tasks(ending->loop)) call_python_method(task, "cancel");
  } catch (py::error_already_set&) {
    end_now(*ending);
  }
  next_round(ending);
}

}  // namespace

bool end_loop_at_exit(py::handle loop) {
  // The loop this thread ended last, by a weak reference in the thread's own dict: a loop runs
  // in one thread only.
  PyObject* dict = PyThreadState_GetDict();
  if (!dict) return false;
  PyObject* ended = PyDict_GetItemString(dict, kEndedLoopKey);  // borrowed
  if (ended && PyWeakref_Check(ended) && PyWeakref_GetObject(ended) == loop.ptr()) return true;
  try {
    auto ending = std::make_shared<LoopEnding>(LoopEnding{loop});
    const py::cpp_function begin([ending] { begin_ending(ending); });
    call_python_method(loop, "call_soon", {begin});
  } catch (py::error_already_set&) {
    return false;  // a closed loop
  }
  PyObject* ref = PyWeakref_NewRef(loop.ptr(), nullptr);
  if (!ref || PyDict_SetItemString(dict, kEndedLoopKey, ref) != 0) PyErr_Clear();
  Py_XDECREF(ref);
  return true;
}

}  // namespace kordune::python
