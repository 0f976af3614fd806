#include "python/api/reading_loops.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/utils/fork_reset.h"
#include "python/api/async_runtime.h"
#include "python/values/awaited_return.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

// A loop noted, by a weak reference, and the process it was noted in (fork_generation()): a
// forked child has a copy of a loop of its parent's thread, which says it runs although no thread
// of the child runs it.
struct NotedLoop {
  PyObject* weak;
  std::uint64_t generation;
};

// Under the interpreter lock; never freed (the exit hook reads it).
constinit std::vector<NotedLoop>* g_noted = nullptr;
thread_local constinit const PyObject* t_last_noted = nullptr;
thread_local constinit std::uint64_t t_last_noted_in = 0;

// Rounds of the loop that the exit hook waits for: a task between two awaits reaches the next
// one within them (gather's and TaskGroup's tasks a round or two after the awaited one).
constexpr int kRounds = 4;

// The wait for one loop's rounds: it ends after them, or when the loop lets go of the round it
// was given (closed), whichever comes first.
struct LoopRounds {
  AwaitedReturn awaited = AwaitedReturn::expect();
  int rounds = 0;
};

// One round's callback. Dropped by the loop without running, it ends the wait.
class Round {
 public:
  explicit Round(std::shared_ptr<LoopRounds> rounds) : rounds_(std::move(rounds)) {}
  Round(Round&& other) noexcept = default;
  Round(const Round&) = delete;
  Round& operator=(const Round&) = delete;
  Round& operator=(Round&&) = delete;
  ~Round() {
    if (rounds_) rounds_->awaited.reset();
  }
  // Run by the loop (on its thread): the next round, or the end of the wait.
  void operator()(py::handle loop) {
    const std::shared_ptr<LoopRounds> rounds = std::move(rounds_);
    if (!rounds) return;
    note_return_progress();
    if (++rounds->rounds >= kRounds) {
      rounds->awaited.reset();
      return;
    }
    queue(loop, Round(rounds), false);
  }

  // Queues `round` on `loop`; from another thread than the loop's when `threadsafe`.
  static void queue(py::handle loop, Round round, bool threadsafe) {
    auto held = std::make_shared<Round>(std::move(round));
    const py::cpp_function callback(
        [held, loop = py::reinterpret_borrow<py::object>(loop)] { (*held)(loop); });
    if (threadsafe) {
      call_soon_threadsafe(loop, callback);
    } else {
      try {
        call_python_method(loop, "call_soon", {callback});
      } catch (py::error_already_set&) {
        // A closed loop: `held` goes with the callback, ending the wait.
      }
    }
  }

 private:
  std::shared_ptr<LoopRounds> rounds_;
};

}  // namespace

void note_reading_loop(py::handle loop) {
  const std::uint64_t generation = fork_generation();
  if (t_last_noted == loop.ptr() && t_last_noted_in == generation) return;
  if (!g_noted) g_noted = new std::vector<NotedLoop>();
  std::erase_if(*g_noted, [](const NotedLoop& noted) {
    if (PyWeakref_GetObject(noted.weak) != Py_None) return false;
    Py_DECREF(noted.weak);
    return true;
  });
  bool known = false;
  for (const NotedLoop& noted : *g_noted) {
    known = known || (PyWeakref_GetObject(noted.weak) == loop.ptr() &&
                      noted.generation == generation);
  }
  if (!known) {
    PyObject* weak = PyWeakref_NewRef(loop.ptr(), nullptr);
    if (!weak) {
      PyErr_Clear();  // a loop without weak references is not waited for at exit
      return;
    }
    g_noted->push_back({weak, generation});
  }
  t_last_noted = loop.ptr();
  t_last_noted_in = generation;
}

void wait_for_reading_loops_at_exit() {
  if (!g_noted) return;
  const std::uint64_t generation = fork_generation();
  std::vector<py::object> loops;
  for (const NotedLoop& noted : *g_noted) {
    if (noted.generation != generation) continue;
    PyObject* loop = PyWeakref_GetObject(noted.weak);  // borrowed
    if (loop != Py_None) loops.push_back(py::reinterpret_borrow<py::object>(loop));
  }
  const py::object own_loop = running_loop_or_none();
  for (const py::object& loop : loops) {
    if (loop.is(own_loop)) continue;
    try {
      if (!call_python_method(loop, "is_running").cast<bool>()) continue;
      Round::queue(loop, Round(std::make_shared<LoopRounds>()), true);
    } catch (py::error_already_set&) {
      // A loop that cannot tell, or takes no callback: nothing to wait for.
    }
  }
}

}  // namespace kordune::python
