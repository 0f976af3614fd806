#include "python/api/loop_watch.h"

#include <sys/stat.h>

#include <array>
#include <utility>

#include "python/values/python_call.h"

namespace kordune::python {
namespace {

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

// Whether the selector class `derived` keeps the bookkeeping of the known class `base`: what
// the selector holds then reaches the kernel, or each poll() and select(), as `base` makes it.
bool keeps_bookkeeping(py::handle derived, py::handle base) {
  if (derived.is(base)) return true;
  static constexpr std::array kMethods{"register", "unregister", "modify",
                                       "get_map",  "fileno",     "close"};
  for (const char* name : kMethods) {
    PyObject* own = PyObject_GetAttrString(derived.ptr(), name);
    PyObject* known = PyObject_GetAttrString(base.ptr(), name);
    const bool same = own == known;
    Py_XDECREF(own);
    Py_XDECREF(known);
    if (PyErr_Occurred()) PyErr_Clear();
    if (!same) return false;
  }
  return true;
}

SelectorKind kind_of_selector(py::handle selector) {
  static constinit PyObject* epoll_selector = nullptr;
  static constinit PyObject* poll_selector = nullptr;
  static constinit PyObject* select_selector = nullptr;
  const std::array<std::pair<py::handle, SelectorKind>, 3> known{{
      {kept_class("selectors", "EpollSelector", epoll_selector), SelectorKind::kEpoll},
      {kept_class("selectors", "PollSelector", poll_selector), SelectorKind::kPoll},
      {kept_class("selectors", "SelectSelector", select_selector), SelectorKind::kSelect},
  }};
  const py::handle type = reinterpret_cast<PyObject*>(Py_TYPE(selector.ptr()));
  for (const auto& [cls, kind] : known) {
    if (!PyType_IsSubtype(Py_TYPE(selector.ptr()), reinterpret_cast<PyTypeObject*>(cls.ptr()))) {
      continue;
    }
    return keeps_bookkeeping(type, cls) ? kind : SelectorKind::kUnknown;
  }
  return SelectorKind::kUnknown;
}

// The epoll instance of an epoll selector: its select.epoll object's descriptor, or -1.
int epoll_of(py::handle selector) {
  static constinit PyObject* epoll_type = nullptr;
  const py::object poller = python_attr(selector, "_selector");
  if (!py::isinstance(poller, kept_class("select", "epoll", epoll_type))) return -1;
  return call_python_method(poller, "fileno").cast<int>();
}

}  // namespace

ino_t socket_inode(int fd) {
  struct stat status{};
  if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return 0;
  return status.st_ino;
}

bool LoopWatch::wake_up_unchanged() const {
  return socket_inode(reading) == reading_inode && socket_inode(writing) == writing_inode;
}

LoopWatch read_loop_watch(py::handle loop) {
  static constinit PyObject* selector_loop = nullptr;
  LoopWatch watch;
  if (!py::isinstance(loop, kept_class("asyncio.selector_events", "BaseSelectorEventLoop",
                                       selector_loop))) {
    return watch;
  }
  watch.reading = descriptor_of(loop, "_ssock");
  watch.writing = descriptor_of(loop, "_csock");
  if (watch.reading < 0 || watch.writing < 0) return watch;  // closed
  watch.reading_inode = socket_inode(watch.reading);
  watch.writing_inode = socket_inode(watch.writing);
  if (watch.reading_inode == 0 || watch.writing_inode == 0) return watch;
  const py::object selector = python_attr(loop, "_selector");
  watch.kind = kind_of_selector(selector);
  if (watch.kind == SelectorKind::kEpoll) {
    watch.epoll = epoll_of(selector);
    if (watch.epoll < 0) watch.kind = SelectorKind::kUnknown;
  }
  return watch;
}

bool read_epoll_registrations(py::handle loop, std::vector<epoll_event>& watched) {
  constexpr long kEventRead = 1;   // selectors.EVENT_READ
  constexpr long kEventWrite = 2;  // selectors.EVENT_WRITE
  watched.clear();
  PyObject* selector = PyObject_GetAttrString(loop.ptr(), "_selector");
  if (!selector) {
    PyErr_Clear();
    return false;
  }
  PyObject* keys = PyObject_GetAttrString(selector, "_fd_to_key");
  Py_DECREF(selector);
  if (!keys) {
    PyErr_Clear();
    return false;
  }
  // Borrowed from here on: the dict is not changed while it is read, as no Python code runs.
  Py_DECREF(keys);
  if (!PyDict_CheckExact(keys)) return false;
  Py_ssize_t at = 0;
  PyObject* fd_key = nullptr;
  PyObject* key = nullptr;
  while (PyDict_Next(keys, &at, &fd_key, &key)) {
    // A SelectorKey: (fileobj, fd, events, data).
    if (!PyTuple_Check(key) || PyTuple_GET_SIZE(key) != 4 ||
        !PyLong_CheckExact(PyTuple_GET_ITEM(key, 1)) || !PyLong_CheckExact(PyTuple_GET_ITEM(key, 2))) {
      return false;
    }
    const long fd = PyLong_AsLong(PyTuple_GET_ITEM(key, 1));
    const long events = PyLong_AsLong(PyTuple_GET_ITEM(key, 2));
    if (PyErr_Occurred()) {
      PyErr_Clear();
      return false;
    }
    epoll_event event{};
    if (events & kEventRead) event.events |= EPOLLIN;
    if (events & kEventWrite) event.events |= EPOLLOUT;
    event.data.fd = static_cast<int>(fd);
    watched.push_back(event);
  }
  return true;
}

}  // namespace kordune::python
