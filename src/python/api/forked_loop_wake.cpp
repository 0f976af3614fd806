#include "python/api/forked_loop_wake.h"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/stat.h>
#include <unistd.h>

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/utils/fork_reset.h"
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

// What the child needs of the forking thread's asyncio selector loop, known in the parent
// before the fork: Python code run in the child copies every page it touches, which made each
// fork inside a running loop cost about half a millisecond more. Read once per loop and kept;
// what the loop watches is read in the child, from the kernel.
struct LoopAtFork {
  bool present = false;  // the forking thread runs such a loop
  int reading = -1;      // its wake-up pipe, and the inode of each end when it was read
  int writing = -1;
  ino_t reading_inode = 0;
  ino_t writing_inode = 0;
  int epoll = -1;  // its epoll instance, or -1 for select() and poll()
};

// Per thread: two threads may fork at once. Holds no Python object.
thread_local LoopAtFork t_loop_at_fork;

// The last loop read, by a weak reference, and what was read (under the interpreter lock).
constinit PyObject* g_read_loop = nullptr;
LoopAtFork g_read;
// The loop whose wake-up this thread last found to be, or made, this process's own, and that
// process, as fork_generation(). Compared by address alone: another loop at that address in the
// same process was made after the first one went, so in this process, with a wake-up of its own.
thread_local constinit const PyObject* t_owned_loop = nullptr;
thread_local constinit std::uint64_t t_owned_in = 0;

// <module>.<name>, looked up once and kept for the life of the process, under the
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

// The inode of the descriptor `fd` when it is a socket, else 0.
ino_t socket_inode(int fd) {
  struct stat status{};
  if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return 0;
  return status.st_ino;
}

// Reads what the child needs of `loop`; nothing for a loop not made by asyncio (see the
// header), a closed one, or one whose selector is neither epoll nor given the descriptors on
// every call.
LoopAtFork read_loop(py::handle loop) {
  static constinit PyObject* selector_loop = nullptr;
  static constinit PyObject* epoll_selector = nullptr;
  LoopAtFork known;
  if (!py::isinstance(loop, kept_class("asyncio.selector_events", "BaseSelectorEventLoop",
                                       selector_loop))) {
    return known;
  }
  known.reading = descriptor_of(loop, "_ssock");
  known.writing = descriptor_of(loop, "_csock");
  if (known.reading < 0 || known.writing < 0) return known;  // closed
  known.reading_inode = socket_inode(known.reading);
  known.writing_inode = socket_inode(known.writing);
  if (known.reading_inode == 0 || known.writing_inode == 0) return known;
  const py::object selector = python_attr(loop, "_selector");
  if (py::isinstance(selector, kept_class("selectors", "EpollSelector", epoll_selector))) {
    known.epoll = call_python_method(selector, "fileno").cast<int>();
    if (known.epoll < 0) return known;
  }
  known.present = true;
  return known;
}

// What `loop` is known to hold, read anew only for another loop than the last one.
LoopAtFork known_loop(py::handle loop) {
  if (g_read_loop && PyWeakref_GetObject(g_read_loop) == loop.ptr()) return g_read;
  LoopAtFork known = read_loop(loop);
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

// The loop whose descriptors are `renewed` got a wake-up of its own in this process: what is
// kept of it names the new sockets, so that a child forked later is given its own in turn.
void note_renewed(const LoopAtFork& renewed) {
  if (g_read.reading != renewed.reading || g_read.writing != renewed.writing) return;
  g_read.reading_inode = socket_inode(renewed.reading);
  g_read.writing_inode = socket_inode(renewed.writing);
}

// Whether the socket `fd` of a socket pair was made by this process (a pair's credentials are
// those of the process that made it); yes when that cannot be told.
bool made_here(int fd) {
  ucred made_by{};
  socklen_t size = sizeof made_by;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &made_by, &size) != 0) return true;
  return made_by.pid == getpid();
}

// What the epoll instance `epoll` watches, from the kernel's account of it; nothing when that
// cannot be read.
std::optional<std::vector<epoll_event>> watched_by(int epoll) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", epoll);
  OwnDescriptor info(open(path, O_RDONLY | O_CLOEXEC));
  if (!info.valid()) return std::nullopt;
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(info.get(), chunk, sizeof chunk);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  std::vector<epoll_event> watched;
  // One line for each descriptor: "tfd: FD events: HEX data: HEX ...".
  for (std::size_t at = text.find("tfd:"); at != std::string::npos;
       at = text.find("tfd:", at + 4)) {
    int fd = -1;
    unsigned events = 0;
    unsigned long long data = 0;
    if (std::sscanf(text.c_str() + at, "tfd: %d events: %x data: %llx", &fd, &events, &data) !=
        3) {
      return std::nullopt;
    }
    epoll_event event{};
    event.events = events;
    event.data.u64 = data;  // as registered
    watched.push_back(event);
  }
  return watched;
}

// What the selector of the asyncio loop `loop` holds registered, as its epoll instance was told
// (selectors.EpollSelector: EVENT_READ as EPOLLIN, EVENT_WRITE as EPOLLOUT, the descriptor as data).
std::vector<epoll_event> registered_with(py::handle loop) {
  constexpr int kEventRead = 1;   // selectors.EVENT_READ
  constexpr int kEventWrite = 2;  // selectors.EVENT_WRITE
  const py::object keys =
      call_python_method(call_python_method(python_attr(loop, "_selector"), "get_map"), "values");
  std::vector<epoll_event> watched;
  for (py::handle key : keys) {
    const int events = python_attr(key, "events").cast<int>();
    epoll_event event{};
    if (events & kEventRead) event.events |= EPOLLIN;
    if (events & kEventWrite) event.events |= EPOLLOUT;
    event.data.fd = python_attr(key, "fd").cast<int>();
    watched.push_back(event);
  }
  return watched;
}

// In the child, no Python code: the loop gets a wake-up pipe and (for an epoll selector) an
// epoll instance of its own, under the numbers it knows; true when it has them. The other
// descriptors it watches stay shared, as the program made them. Nothing changes when the
// loop's wake-up is no longer what was read (the loop was closed), or when a descriptor
// cannot be made.
// `registered` is what the loop's selector says it watches, when read; else the kernel's account
// of the epoll instance is taken, which is the same right after the fork only.
bool own_wake_up_pipe(const LoopAtFork& loop,
                      std::optional<std::vector<epoll_event>> registered = std::nullopt) {
  if (socket_inode(loop.reading) != loop.reading_inode ||
      socket_inode(loop.writing) != loop.writing_inode) {
    return false;
  }
  const bool epoll = loop.epoll >= 0;
  std::vector<epoll_event> watched;
  if (epoll) {
    std::optional<std::vector<epoll_event>> listed =
        registered ? std::move(registered) : watched_by(loop.epoll);
    if (!listed) return false;
    watched = std::move(*listed);
  }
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

void before_fork() {
  t_loop_at_fork = LoopAtFork{};
  try {
    const py::object loop = running_loop_or_none();
    if (!loop.is_none()) t_loop_at_fork = known_loop(loop);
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
  note_renewed(loop);
  const char wake = 0;
  send(loop.writing, &wake, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

void own_wake_up_of_running_loop(py::handle loop) {
  const std::uint64_t generation = fork_generation();
  if (t_owned_loop == loop.ptr() && t_owned_in == generation) return;
  const LoopAtFork known = read_loop(loop);
  // No Python code runs from here on: a fork in what ran above leaves the child to check anew.
  if (fork_generation() != generation) return;
  if (known.present && !made_here(known.reading)) {
    // The parent may have changed what the shared epoll instance watches since the fork: the
    // child's selector says what the child's loop watches.
    std::optional<std::vector<epoll_event>> registered;
    if (known.epoll >= 0) registered = registered_with(loop);
    if (fork_generation() != generation) return;
    if (!own_wake_up_pipe(known, std::move(registered))) return;  // tried again at the next await
    note_renewed(known);
  }
  t_owned_loop = loop.ptr();
  t_owned_in = generation;
}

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
