#include "python/api/forked_loop_wake.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include <vector>

#include "python/api/async_runtime.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

namespace py = pybind11;

// The forking thread's running loop, from the hook before the fork to those after it, in the
// thread's own dict: two threads may fork at once.
constexpr const char* kLoopAtForkKey = "kordune.loop_at_fork";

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

// An asyncio selector loop gets a wake-up pipe and (for an epoll selector) an epoll instance
// of its own, under the numbers it knows; true when it has them. The other descriptors it watches
// stay shared, as the program made them. Nothing changes when a descriptor cannot be made, nor
// for a loop of another kind, whose descriptors the module does not know.
bool own_wake_up_pipe(py::handle loop) {
  const py::object selector_loops = python_module("asyncio.selector_events");
  if (!py::isinstance(loop, python_attr(selector_loops, "BaseSelectorEventLoop"))) return false;
  const int reading = descriptor_of(loop, "_ssock");
  const int writing = descriptor_of(loop, "_csock");
  if (reading < 0 || writing < 0) return false;  // closed
  const py::object selector = python_attr(loop, "_selector");
  const bool epoll = py::isinstance(selector, python_attr(python_module("selectors"),
                                                          "EpollSelector"));
  const int shared_epoll = epoll ? call_python_method(selector, "fileno").cast<int>() : -1;
  // What the loop watches, read before anything changes: from here on nothing can fail halfway.
  std::vector<epoll_event> watched;
  if (epoll) {
    const py::list keys(call_python_method(call_python_method(selector, "get_map"), "values"));
    for (const py::handle key : keys) {
      const int events = python_attr(key, "events").cast<int>();
      epoll_event event{};
      if (events & 1) event.events |= EPOLLIN;   // selectors.EVENT_READ
      if (events & 2) event.events |= EPOLLOUT;  // selectors.EVENT_WRITE
      event.data.fd = python_attr(key, "fd").cast<int>();
      watched.push_back(event);
    }
  }
  OwnDescriptor own_epoll(epoll ? epoll_create1(EPOLL_CLOEXEC) : -1);
  if (epoll && (!own_epoll.valid() || shared_epoll < 0)) return false;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) return false;
  OwnDescriptor own_reading(pair[0]);
  OwnDescriptor own_writing(pair[1]);
  if (!own_reading.move_to(reading) || !own_writing.move_to(writing)) return false;
  if (!epoll) return true;  // select() and poll() are given the numbers on every call
  for (epoll_event& event : watched) {
    epoll_ctl(own_epoll.get(), EPOLL_CTL_ADD, event.data.fd, &event);  // fails for a closed one
  }
  return own_epoll.move_to(shared_epoll);
}

// Only a loop whose wake-up is its own now is woken (see the header): a byte written to a
// wake-up that the parent shares could be read by the parent's loop, the child's sleeping on.
void wake_in_child(py::handle loop) {
  try {
    if (!own_wake_up_pipe(loop)) return;
  } catch (py::error_already_set&) {
    return;
  }
  try {
    call_python_method(loop, "call_soon_threadsafe", {py::cpp_function([] {})});
  } catch (py::error_already_set&) {
    // A closed loop runs nothing more.
  }
}

// The thread's dict entry, taken out; None when there is none.
py::object take_loop_at_fork() {
  PyObject* dict = PyThreadState_GetDict();
  if (!dict) return py::none();
  PyObject* loop = PyDict_GetItemString(dict, kLoopAtForkKey);  // borrowed
  if (!loop) return py::none();
  const py::object held = py::reinterpret_borrow<py::object>(loop);
  if (PyDict_DelItemString(dict, kLoopAtForkKey) != 0) PyErr_Clear();
  return held;
}

void before_fork() {
  try {
    const py::object loop = running_loop_or_none();
    if (loop.is_none()) return;
    PyObject* dict = PyThreadState_GetDict();
    if (!dict || PyDict_SetItemString(dict, kLoopAtForkKey, loop.ptr()) != 0) PyErr_Clear();
  } catch (py::error_already_set&) {
    // No loop to tell the child of: it is woken when the loop wakes by itself.
  }
}

void after_fork_in_parent() { take_loop_at_fork(); }

void after_fork_in_child() {
  const py::object loop = take_loop_at_fork();
  if (!loop.is_none()) wake_in_child(loop);
}

}  // namespace

void wake_forked_loops_after_forks() {
  // Under the interpreter lock; a child inherits the registration.
  static constinit bool registered = false;
  if (registered) return;
  py::module_::import("os").attr("register_at_fork")(
      py::arg("before") = py::cpp_function(&before_fork),
      py::arg("after_in_parent") = py::cpp_function(&after_fork_in_parent),
      py::arg("after_in_child") = py::cpp_function(&after_fork_in_child));
  registered = true;
}

}  // namespace kordune::python
