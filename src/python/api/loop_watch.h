// What an asyncio selector loop watches, as a forked child needs it to give the loop a wake-up
// and an epoll instance of its own: the loop's wake-up sockets, and the kind of its selector.
//
// Only the selectors of Python's `selectors` module whose bookkeeping the module knows are acted
// on: EpollSelector, PollSelector and SelectSelector, and classes derived from them that keep
// their register(), unregister(), modify(), get_map(), fileno() and close(). For those, what the
// selector holds (its map of keys) is what its epoll instance, or each poll() or select(), is
// given. Any other selector (one that wraps epoll and delegates to it, say) may hold kernel
// state the module cannot see: such a loop keeps what it has.
#pragma once

#include <sys/epoll.h>
#include <sys/types.h>

#include <pybind11/pybind11.h>

#include <vector>

namespace kordune::python {

namespace py = pybind11;

enum class SelectorKind {
  kNone,     // not an asyncio selector loop (uvloop's), or a closed one: nothing to act on
  kUnknown,  // an asyncio selector loop whose selector is of no known kind
  kEpoll,
  kPoll,
  kSelect,
};

struct LoopWatch {
  SelectorKind kind = SelectorKind::kNone;
  int reading = -1;  // the wake-up pipe, and the inode of each end when it was read
  int writing = -1;
  ino_t reading_inode = 0;
  ino_t writing_inode = 0;
  int epoll = -1;  // the epoll instance of an epoll selector, else -1

  bool known() const { return kind == SelectorKind::kEpoll || kind == SelectorKind::kPoll ||
                              kind == SelectorKind::kSelect; }
  // Whether the wake-up sockets are still those that were read (the loop was not closed, its
  // numbers taken by other descriptors since).
  bool wake_up_unchanged() const;
};

// Reads `loop` (see above); kNone for what is no asyncio selector loop, or one closed. Holds the
// interpreter lock; Python errors propagate.
LoopWatch read_loop_watch(py::handle loop);

// What the epoll selector of `loop` holds, as its epoll instance was told (EVENT_READ as EPOLLIN,
// EVENT_WRITE as EPOLLOUT, the descriptor as data), into `watched` (its capacity kept). Runs no
// Python code; false, `watched` then unspecified, when the selector's map is not as its class
// keeps it. Holds the interpreter lock.
bool read_epoll_registrations(py::handle loop, std::vector<epoll_event>& watched);

// The inode of the descriptor `fd` when it is a socket, else 0.
ino_t socket_inode(int fd);

}  // namespace kordune::python
