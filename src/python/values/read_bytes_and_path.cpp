// read_bytes_and_path: the input of the entry points that also take paths and file objects.
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/utils/regular_file.h"
#include "python/values/args.h"
#include "python/values/byte_buffer_view.h"
#include "python/values/lossy_text.h"
#include "python/values/optional_attr.h"
#include "python/values/pdf_file.h"
#include "python/values/pdf_input.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

// The text of an errno value, as the operating system words it.
std::string os_error_text(int error) { return std::generic_category().message(error); }

// `path` (in the file-system encoding) when it names a regular file, symbolic links followed.
bool is_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Why `path` cannot be read as a regular file: the system's text when it names nothing usable
// (missing, a symbolic link loop, an empty path), else the kind of file it names.
std::string not_regular_cause(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return os_error_text(errno);
  if (S_ISDIR(info.st_mode)) return os_error_text(EISDIR);
  if (S_ISFIFO(info.st_mode)) return "not a regular file (a FIFO)";
  if (S_ISSOCK(info.st_mode)) return "not a regular file (a socket)";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "not a regular file (a device)";
  return "not a regular file";
}

// The contents and the path of the regular file `path` names, read to its end (the size it
// reports is a hint only: /proc files report 0, and a file may grow or shrink meanwhile); nothing
// when it names no regular file. Raises ValueError "failed to read {}: {}" when it cannot be read.
std::optional<BytesAndPath> read_named_file(const std::string& path) {
  if (!is_regular_file(path)) return std::nullopt;
  std::expected<FileDescriptor, OpenFileError> file = open_regular_file(path.c_str());
  // Replaced by something else between the two looks: no regular file after all.
  if (!file && file.error().not_regular) return std::nullopt;
  BytesAndPath result{{}, path};
  const int error = file ? read_to_end(file->get(), reported_size(file->get()), result.bytes)
                         : file.error().error;
  if (error != 0) raise_value("failed to read " + lossy_utf8(path) + ": " + os_error_text(error));
  return result;
}

// os.fspath(fp) in the file-system encoding when it is a str; nothing when any step fails.
std::optional<std::string> fspath_text(py::handle fp) {
  try {
    py::object text = call_python(py::module_::import("os").attr("fspath"), {fp});
    if (!PyUnicode_Check(text.ptr())) return std::nullopt;
    return fs_encoded(text);
  } catch (py::error_already_set&) {
    return std::nullopt;
  }
}

// The starting position that `tell` reports, when it is an integer from 0 to 2^64 - 1.
py::object start_position(py::handle fp) {
  PyObject* pos =
      unwinding_stops_here([&] { return PyObject_CallMethod(fp.ptr(), "tell", nullptr); });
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

constexpr const char* kOpenInBinaryMode = "open the file in binary mode ('rb')";

// Whether `value` is an instance of io.TextIOBase; an error of the test counts as no.
bool is_text_io(py::handle value) {
  try {
    py::object text_io = py::module_::import("io").attr("TextIOBase");
    const int found =
        unwinding_stops_here([&] { return PyObject_IsInstance(value.ptr(), text_io.ptr()); });
    if (found < 0) PyErr_Clear();
    return found == 1;
  } catch (py::error_already_set&) {
    return false;
  }
}

// The attribute `name` when it is a str; errors of the lookup count as none.
py::object text_attr(py::handle value, const char* name) {
  PyObject* attr = python_attr_or_null(value, name);
  if (!attr) {
    PyErr_Clear();
    return py::object();
  }
  py::object held = py::reinterpret_steal<py::object>(attr);
  return PyUnicode_Check(attr) ? held : py::object();
}

// Whether the file object reads text, told before anything is read (a text file's own read()
// may fail first, on the binary comment line near the start of a PDF): an io.TextIOBase, as
// open() without "b", io.StringIO and sys.stdin give, or an object with an `encoding` whose
// `mode` is a str without "b" (a text-mode tempfile.SpooledTemporaryFile).
bool reads_text(py::handle fp) {
  if (is_text_io(fp)) return true;
  py::object mode = text_attr(fp, "mode");
  if (!mode || !text_attr(fp, "encoding")) return false;
  const int binary = PySequence_Contains(mode.ptr(), py::str("b").ptr());
  if (binary < 0) PyErr_Clear();
  return binary == 0;
}

// What read() gave: bytes, or another bytes-like object (a bytearray, a memoryview of bytes).
// Anything else, text or a list of numbers, is not taken as bytes.
std::vector<std::uint8_t> bytes_of_read_result(py::handle result) {
  PyObject* value = result.ptr();
  if (PyBytes_Check(value)) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(value));
    return std::vector<std::uint8_t>(data, data + PyBytes_GET_SIZE(value));
  }
  if (std::optional<ByteBufferView> view = ByteBufferView::acquire(result)) return view->copy();
  if (PyUnicode_Check(value)) {
    raise_type(std::string("the file object's read() returned str, not bytes: ") +
               kOpenInBinaryMode);
  }
  raise_type("the file object's read() returned " + type_name_of(result) + ", not bytes");
}

// The file object's `name` when it is a str naming a regular file; errors are dropped, and a
// name holding a NUL names no file.
std::optional<std::string> file_object_path(py::handle fp) {
  PyObject* name = python_attr_or_null(fp, "name");
  if (!name) {
    PyErr_Clear();
    return std::nullopt;
  }
  py::object holder = py::reinterpret_steal<py::object>(name);
  if (!PyUnicode_Check(name)) return std::nullopt;
  std::string path;
  try {
    path = fs_encoded(holder);
  } catch (py::error_already_set&) {
    return std::nullopt;
  }
  if (path.find('\0') != std::string::npos || !is_regular_file(path)) return std::nullopt;
  return path;
}

}  // namespace

BytesAndPath read_bytes_and_path(py::handle fp) {
  if (std::optional<ByteBufferView> view = ByteBufferView::acquire(fp)) {
    return BytesAndPath{view->copy(), std::nullopt};
  }
  std::optional<std::string> path = fspath_text(fp);
  if (path) {
    refuse_embedded_nul(*path);
    if (std::optional<BytesAndPath> file = read_named_file(*path)) return std::move(*file);
  }
  py::object read = optional_attr(fp, "read");
  if (!read && path) {
    // A path, but to nothing that can be read: say so, as for a file that cannot be read.
    raise_value("failed to read " + lossy_utf8(*path) + ": " + not_regular_cause(*path));
  }
  if (!read) raise_type("expected bytes-like object, file-like object, or path-like");
  if (reads_text(fp)) {
    raise_type(std::string("the file object is in text mode: ") + kOpenInBinaryMode);
  }
  py::object start = start_position(fp);
  std::vector<std::uint8_t> bytes = bytes_of_read_result(call_python(read, {}));
  if (start) {
    PyObject* ignored = unwinding_stops_here(
        [&] { return PyObject_CallMethod(fp.ptr(), "seek", "O", start.ptr()); });
    if (ignored) Py_DECREF(ignored); else PyErr_Clear();
  }
  return BytesAndPath{std::move(bytes), file_object_path(fp)};
}

}  // namespace kordune::python
