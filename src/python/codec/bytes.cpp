/*
 * Copies what a Python buffer holds into a vector that the caller owns. The view is taken first,
 * then its item size and format are checked, and a guard releases it on return and on throw alike.
 */
#include "python/codec/bytes.h"

#include <cstring>
#include <string>

#include "python/values/args.h"

namespace kordune::python {
namespace {

bool is_byte_format(const char* format) {
  if (format == nullptr) return true;
  // For one-byte items only the native and little-endian prefixes are accepted.
  if (format[0] == '@' || format[0] == '=' || format[0] == '<') ++format;
  return std::strcmp(format, "B") == 0 || std::strcmp(format, "c") == 0;
}

// Releases the view on every path out.
class View {
 public:
  explicit View(Py_buffer& view) : view_(view) {}
  ~View() { PyBuffer_Release(&view_); }
  View(const View&) = delete;
  View& operator=(const View&) = delete;

 private:
  Py_buffer& view_;
};

}  // namespace

std::vector<std::uint8_t> bytes_from_py(py::handle obj, const char* label) {
  Py_buffer view;
  if (PyObject_GetBuffer(obj.ptr(), &view, PyBUF_FULL_RO) != 0) {
    PyErr_Clear();
    raise_type(std::string(label) + " expects a bytes-like object");
  }
  // Built only after PyObject_GetBuffer succeeded: a failed call leaves no view to release.
  View release(view);
  if (view.itemsize != 1 || !is_byte_format(view.format)) {
    raise_type(std::string(label) + " expects a bytes-like object");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(view.len));
  // An empty vector's data() may be null, which memcpy must not be given.
  if (bytes.empty()) return bytes;
  // A stepped view, such as memoryview(b"abcdef")[::2], takes the other branch and yields b"ace".
  if (PyBuffer_IsContiguous(&view, 'C')) {
    std::memcpy(bytes.data(), view.buf, bytes.size());
  } else if (PyBuffer_ToContiguous(bytes.data(), &view, view.len, 'C') != 0) {
    throw py::error_already_set();
  }
  return bytes;
}

}  // namespace kordune::python
