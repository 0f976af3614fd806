// read_bytes_and_path: the input of the entry points that also take paths and file objects.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "python/detail/args.h"
#include "python/detail/byte_buffer_view.h"
#include "python/detail/lossy_text.h"
#include "python/detail/optional_attr.h"
#include "python/detail/pdf_input.h"

namespace kordune::python {
namespace {

// The text of an errno value, as the operating system words it.
std::string os_error_text(int error) { return std::generic_category().message(error); }

// `path` (in the file-system encoding) when it names a regular file, symbolic links followed.
bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole file, or the errno of the first failing step.
std::optional<int> read_file(const std::string& path, std::vector<std::uint8_t>& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  struct stat info {};
  std::size_t expected = ::fstat(fd, &info) == 0 && info.st_size > 0
                             ? static_cast<std::size_t>(info.st_size)
                             : 0;
  out.reserve(expected + 1);
  std::size_t filled = 0;
  for (;;) {
    if (out.size() - filled < kChunk) out.resize(filled + std::max(kChunk, expected - filled + 1));
    ssize_t got = ::read(fd, out.data() + filled, out.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      int error = got < 0 ? errno : 0;
      ::close(fd);
      out.resize(filled);
      if (error != 0) return error;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
}

// os.fspath(fp) in the file-system encoding when it is a str; nothing when any step fails.
std::optional<std::string> fspath_text(py::handle fp) {
  try {
    py::object text = py::module_::import("os").attr("fspath")(fp);
    if (!PyUnicode_Check(text.ptr())) return std::nullopt;
    py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(text.ptr()));
    if (!encoded) throw py::error_already_set();
    return std::string(PyBytes_AS_STRING(encoded.ptr()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
  } catch (py::error_already_set&) {
    return std::nullopt;
  }
}

// The starting position that `tell` reports, when it is an integer from 0 to 2^64 - 1.
py::object start_position(py::handle fp) {
  PyObject* pos = PyObject_CallMethod(fp.ptr(), "tell", nullptr);
  if (!pos) {
    PyErr_Clear();
    return py::object();
  }
  py::object position = py::reinterpret_steal<py::object>(pos);
  if (!PyLong_Check(pos)) return py::object();
  PyLong_AsUnsignedLongLong(pos);
  if (PyErr_Occurred()) {
    PyErr_Clear();
    return py::object();
  }
  return position;
}

std::vector<std::uint8_t> bytes_of_read_result(py::handle result) {
  PyObject* value = result.ptr();
  if (PyBytes_Check(value)) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(value));
    return std::vector<std::uint8_t>(data, data + PyBytes_GET_SIZE(value));
  }
  if (PyByteArray_Check(value)) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyByteArray_AS_STRING(value));
    return std::vector<std::uint8_t>(data, data + PyByteArray_GET_SIZE(value));
  }
  // A str is refused (text is not bytes); other sequences are taken item by item.
  return Converter<std::vector<std::uint8_t>>::from(result);
}

// The file object's `name` when it is a str naming a regular file; errors are dropped.
std::optional<std::string> file_object_path(py::handle fp) {
  PyObject* name = PyObject_GetAttrString(fp.ptr(), "name");
  if (!name) {
    PyErr_Clear();
    return std::nullopt;
  }
  py::object holder = py::reinterpret_steal<py::object>(name);
  if (!PyUnicode_Check(name)) return std::nullopt;
  py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(name));
  if (!encoded) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::string path(PyBytes_AS_STRING(encoded.ptr()),
                   static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
  if (!is_regular_file(path)) return std::nullopt;
  return path;
}

}  // namespace

BytesAndPath read_bytes_and_path(py::handle fp) {
  if (std::optional<ByteBufferView> view = ByteBufferView::acquire(fp)) {
    return BytesAndPath{view->copy(), std::nullopt};
  }
  if (std::optional<std::string> path = fspath_text(fp); path && is_regular_file(*path)) {
    BytesAndPath result{{}, *path};
    if (std::optional<int> error = read_file(*path, result.bytes)) {
      raise_value("failed to read " + lossy_utf8(*path) + ": " + os_error_text(*error));
    }
    return result;
  }
  py::object read = optional_attr(fp, "read");
  if (!read) raise_type("expected bytes-like object, file-like object, or path-like");
  py::object start = start_position(fp);
  std::vector<std::uint8_t> bytes = bytes_of_read_result(read());
  if (start) {
    PyObject* ignored = PyObject_CallMethod(fp.ptr(), "seek", "O", start.ptr());
    if (ignored) Py_DECREF(ignored); else PyErr_Clear();
  }
  return BytesAndPath{std::move(bytes), file_object_path(fp)};
}

}  // namespace kordune::python
