#include "python/api/forked_loop_wake.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include <cstdint>
#include <exception>
#include <vector>

#include "core/utils/fork_reset.h"
#include "python/api/async_runtime.h"
#include "python/api/loop_watch.h"

namespace kordune::python {
namespace {

namespace py = pybind11;

// A descriptor made in this process, or -1; closed unless released.
class OwnDescriptor {
 public:
  explicit OwnDescriptor(int fd) : fd_(fd) {}
  OwnDescriptor(const OwnDescriptor&) = delete;
  OwnDescriptor& operator=(const OwnDescriptor&) = delete;
  ~OwnDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  // Puts it in place of the descriptor `number`, which then refers to it; false when `number`
  // keeps what it had.
  bool move_to(int number) {
    if (dup3(fd_, number, O_CLOEXEC) < 0) return false;
    close(fd_);
    fd_ = -1;
    return true;
  }

 private:
  int fd_;
};

// What the child needs of the forking thread's loop, read in the parent by the hook before the
// fork, and used in the child before any Python code runs there: Python code run in the child
// copies every page it touches, which made each fork inside a running loop cost about half a
// millisecond more; for the same reason nothing here is written in the parent after the fork.
// What an epoll selector holds is read at each fork, so that the child's loop watches what it
// held then, whatever the parent changes after the fork (the parent may run first); the rest of
// what is read is kept per loop.
struct LoopAtFork {
  bool armed = false;   // what follows is for the child of this fork
  bool hooked = false;  // the hook before the fork ran (a fork made by C code runs none)
  LoopWatch watch;
  std::vector<epoll_event> watched;  // an epoll selector's keys at the fork
};

// Per thread: two threads may fork at once. Holds no Python object.
thread_local LoopAtFork t_loop_at_fork;

// The last loop read, by a weak reference, and what was read (under the interpreter lock).
constinit PyObject* g_read_loop = nullptr;
LoopWatch g_read;
// The loop whose wake-up this thread last found to be, or made, this process's own, and that
// process, as fork_generation(). Compared by address alone: another loop at that address in the
// same process was made after the first one went, so in this process, with a wake-up of its own.
thread_local constinit const PyObject* t_owned_loop = nullptr;
thread_local constinit std::uint64_t t_owned_in = 0;

// What `loop` is known to hold, read anew for another loop than the last one, or when its
// wake-up is no longer the one read (a child gave it one of its own).
LoopWatch known_loop(py::handle loop) {
  if (g_read_loop && PyWeakref_GetObject(g_read_loop) == loop.ptr() &&
      (g_read.kind == SelectorKind::kNone || g_read.wake_up_unchanged())) {
    return g_read;
  }
  LoopWatch known = read_loop_watch(loop);
  PyObject* weak = PyWeakref_NewRef(loop.ptr(), nullptr);
  if (!weak) {
    PyErr_Clear();  // a loop without weak references is read at every fork
    return known;
  }
  Py_XDECREF(g_read_loop);
  g_read_loop = weak;
  g_read = known;
  return known;
}

// Whether the socket `fd` of a socket pair was made by this process (a pair's credentials are
// those of the process that made it); yes when that cannot be told.
bool made_here(int fd) {
  ucred made_by{};
  socklen_t size = sizeof made_by;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &made_by, &size) != 0) return true;
  return made_by.pid == getpid();
}

// No Python code: the loop of a known selector gets a wake-up pipe and (for an epoll selector)
// an epoll instance of its own, watching `watched`, under the numbers it knows; true when it has
// them. The other descriptors it watches stay shared, as the program made them. Nothing changes
// when the loop's wake-up is no longer what was read (the loop was closed), or when a
// descriptor cannot be made.
bool own_wake_up_pipe(const LoopWatch& loop, const std::vector<epoll_event>& watched) {
  if (!loop.known() || !loop.wake_up_unchanged()) return false;
  const bool epoll = loop.kind == SelectorKind::kEpoll;
  OwnDescriptor own_epoll(epoll ? epoll_create1(EPOLL_CLOEXEC) : -1);
  if (epoll && !own_epoll.valid()) return false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return false;
  OwnDescriptor own_reading(pair[0]);
  OwnDescriptor own_writing(pair[1]);
  if (!own_reading.move_to(loop.reading) || !own_writing.move_to(loop.writing)) return false;
  if (!epoll) return true;  // select() and poll() are given the numbers on every call
  for (epoll_event event : watched) {
    epoll_ctl(own_epoll.get(), EPOLL_CTL_ADD, event.data.fd, &event);  // fails for a closed one
  }
  return own_epoll.move_to(loop.epoll);
}

// As asyncio's call_soon_threadsafe wakes a loop: with a zero byte, which its reading end takes
// as no signal.
void send_wake_up(int writing) {
  const char wake = 0;
  send(writing, &wake, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

void before_fork() {
  LoopAtFork& at_fork = t_loop_at_fork;
  at_fork.armed = false;
  at_fork.hooked = true;
  try {
    const py::object loop = running_loop_or_none();
    if (loop.is_none()) return;
    at_fork.watch = known_loop(loop);
    if (at_fork.watch.kind == SelectorKind::kNone) return;
    if (at_fork.watch.kind == SelectorKind::kEpoll &&
        !read_epoll_registrations(loop, at_fork.watched)) {
      at_fork.watch.kind = SelectorKind::kUnknown;
    }
    at_fork.armed = true;
  } catch (py::error_already_set&) {
    // Not a loop the child can be given its own wake-up: it is left alone there.
  } catch (const std::exception&) {
    // No memory for what its selector holds: the same.
  }
}

// Right before fork(): what the hook read is for this fork only when the hook ran for it.
void prepare_fork() {
  LoopAtFork& at_fork = t_loop_at_fork;
  if (!at_fork.hooked) at_fork.armed = false;
  at_fork.hooked = false;
}

// Run by fork() itself in the child, before Python's own steps there. A loop of a known selector
// is woken once its wake-up is its own (see the header): a byte written to a wake-up that the
// parent shares could be read by the parent's loop, the child's sleeping on. One of another
// selector keeps its wake-up, shared, and is woken through it: whichever process's loop takes
// the byte wakes for nothing, the parent's included.
void after_fork_in_child() {
  LoopAtFork& at_fork = t_loop_at_fork;
  if (!at_fork.armed) return;
  at_fork.armed = false;
  if (at_fork.watch.known()) {
    if (!own_wake_up_pipe(at_fork.watch, at_fork.watched)) return;
  } else if (!at_fork.watch.wake_up_unchanged()) {
    return;
  }
  send_wake_up(at_fork.watch.writing);
}

}  // namespace

void own_wake_up_of_running_loop(py::handle loop) {
  const std::uint64_t generation = fork_generation();
  if (t_owned_loop == loop.ptr() && t_owned_in == generation) return;
  const LoopWatch watch = read_loop_watch(loop);
  // No Python code runs from here on: a fork in what ran above leaves the child to check anew.
  if (fork_generation() != generation) return;
  if (watch.known() && !made_here(watch.reading)) {
    // The parent may have changed what the shared epoll instance watches since the fork: the
    // child's selector says what the child's loop watches.
    std::vector<epoll_event> registered;
    if (watch.kind != SelectorKind::kEpoll || read_epoll_registrations(loop, registered)) {
      if (!own_wake_up_pipe(watch, registered)) return;  // tried again at the next await
    }
  }
  t_owned_loop = loop.ptr();
  t_owned_in = generation;
}

void own_wake_up_of_this_threads_loop() noexcept {
  try {
    const py::object loop = running_loop_or_none();
    if (!loop.is_none()) own_wake_up_of_running_loop(loop);
  } catch (py::error_already_set&) {
  } catch (const std::exception&) {
  }
}

void wake_forked_loops_after_forks() {
  // Under the interpreter lock; a child inherits the registration.
  static constinit bool registered = false;
  if (registered) return;
  // A plain built-in function: the hook runs at every fork, and pybind11's dispatch of a bound
  // function costs several times what it does.
  static constinit PyMethodDef before_fork_def{
      "before_fork", [](PyObject*, PyObject*) -> PyObject* {
        before_fork();
        Py_RETURN_NONE;
      },
      METH_NOARGS, nullptr};
  const py::object hook = py::reinterpret_steal<py::object>(PyCFunction_New(&before_fork_def, nullptr));
  if (!hook) throw py::error_already_set();
  py::module_::import("os").attr("register_at_fork")(py::arg("before") = hook);
  add_fork_handlers({&prepare_fork, {}, &after_fork_in_child});
  registered = true;
}

}  // namespace kordune::python
