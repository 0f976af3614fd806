#include "python/api/forked_loop_wake.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include <utility>
#include <vector>

#include "python/api/async_runtime.h"
#include "python/values/python_call.h"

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

// What the child needs of the forking thread's asyncio selector loop, read in the parent just
// before the fork: running Python code in the child copies every page it touches, which made
// each fork inside a running loop cost about half a millisecond more.
struct LoopAtFork {
  bool present = false;  // the forking thread runs such a loop, whose wake-up is open
  int reading = -1;      // its wake-up pipe
  int writing = -1;
  int epoll = -1;        // its epoll instance, or -1 for select() and poll()
  std::vector<epoll_event> watched;  // what that instance watches
};

// Per thread: two threads may fork at once. Holds no Python object.
thread_local LoopAtFork t_loop_at_fork;

// asyncio.<module>.<name>, looked up once and kept for the life of the process, under the
// interpreter lock.
py::handle kept_class(const char* module, const char* name, PyObject*& kept) {
  if (!kept) kept = python_attr(python_module(module), name).release().ptr();
  return kept;
}

// The descriptor number of `owner.name` (a socket or a selector), or -1.
int descriptor_of(py::handle owner, const char* name) {
  PyObject* value = python_attr_or_null(owner, name);
  if (!value) {
    PyErr_Clear();
    return -1;
  }
  const py::object held = py::reinterpret_steal<py::object>(value);
  if (held.is_none()) return -1;
  return call_python_method(held, "fileno").cast<int>();
}

// Reads what the child needs of `loop`; nothing for a loop not made by asyncio (see the
// header), a closed one, or one whose selector is neither epoll nor given the descriptors on
// every call.
LoopAtFork read_loop(py::handle loop) {
  static constinit PyObject* selector_loop = nullptr;
  static constinit PyObject* epoll_selector = nullptr;
  LoopAtFork read;
  if (!py::isinstance(loop, kept_class("asyncio.selector_events", "BaseSelectorEventLoop",
                                       selector_loop))) {
    return read;
  }
  read.reading = descriptor_of(loop, "_ssock");
  read.writing = descriptor_of(loop, "_csock");
  if (read.reading < 0 || read.writing < 0) return read;  // closed
  const py::object selector = python_attr(loop, "_selector");
  if (py::isinstance(selector, kept_class("selectors", "EpollSelector", epoll_selector))) {
    read.epoll = call_python_method(selector, "fileno").cast<int>();
    if (read.epoll < 0) return read;
    const py::list keys(call_python_method(call_python_method(selector, "get_map"), "values"));
    for (const py::handle key : keys) {
      const int events = python_attr(key, "events").cast<int>();
      epoll_event event{};
      if (events & 1) event.events |= EPOLLIN;   // selectors.EVENT_READ
      if (events & 2) event.events |= EPOLLOUT;  // selectors.EVENT_WRITE
      event.data.fd = python_attr(key, "fd").cast<int>();
      read.watched.push_back(event);
    }
  }
  read.present = true;
  return read;
}

// In the child, no Python code: the loop gets a wake-up pipe and (for an epoll selector) an
// epoll instance of its own, under the numbers it knows; true when it has them. The other
// descriptors it watches stay shared, as the program made them. Nothing changes when a
// descriptor cannot be made.
bool own_wake_up_pipe(const LoopAtFork& loop) {
  const bool epoll = loop.epoll >= 0;
  OwnDescriptor own_epoll(epoll ? epoll_create1(EPOLL_CLOEXEC) : -1);
  if (epoll && !own_epoll.valid()) return false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return false;
  OwnDescriptor own_reading(pair[0]);
  OwnDescriptor own_writing(pair[1]);
  if (!own_reading.move_to(loop.reading) || !own_writing.move_to(loop.writing)) return false;
  if (!epoll) return true;  // select() and poll() are given the numbers on every call
  for (epoll_event event : loop.watched) {
    epoll_ctl(own_epoll.get(), EPOLL_CTL_ADD, event.data.fd, &event);  // fails for a closed one
  }
  return own_epoll.move_to(loop.epoll);
}

void before_fork() {
  t_loop_at_fork = LoopAtFork{};
  try {
    const py::object loop = running_loop_or_none();
    if (!loop.is_none()) t_loop_at_fork = read_loop(loop);
  } catch (py::error_already_set&) {
    // Not a loop the child can be given its own wake-up: it is left alone there.
  }
}

// Only a loop whose wake-up is its own now is woken (see the header), as asyncio's
// call_soon_threadsafe wakes it: with a zero byte, which its reading end takes as no signal. A
// byte written to a wake-up that the parent shares could be read by the parent's loop, the
// child's sleeping on.
void after_fork_in_child() {
  const LoopAtFork loop = std::move(t_loop_at_fork);
  t_loop_at_fork = LoopAtFork{};
  if (!loop.present || !own_wake_up_pipe(loop)) return;
  const char wake = 0;
  send(loop.writing, &wake, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

void wake_forked_loops_after_forks() {
  // Under the interpreter lock; a child inherits the registration.
  static constinit bool registered = false;
  if (registered) return;
  py::module_::import("os").attr("register_at_fork")(
      py::arg("before") = py::cpp_function(&before_fork),
      py::arg("after_in_child") = py::cpp_function(&after_fork_in_child));
  registered = true;
}

}  // namespace kordune::python
