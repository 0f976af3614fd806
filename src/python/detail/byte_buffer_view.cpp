/*
 * Borrows a Python object's buffer as unsigned bytes, to be copied out or handed on. `acquire`
 * gets the view and filters it by item format, while `held_` records whether this object still has
 * to release it, so a move or `take` passes that duty on exactly once.
 */
#include "python/detail/byte_buffer_view.h"

#include <cstring>
#include <utility>

namespace kordune::python {
namespace {

bool is_unsigned_byte_format(const char* format) {
  // In the buffer protocol a null format means unsigned bytes.
  if (!format) return true;
  // A struct-module byte-order or alignment prefix, as foreign-function arrays report it.
  if (format[0] != '\0' && std::strchr("@=<>!", format[0]) != nullptr) ++format;
  // With the prefix skipped, "<B" passes as "B", while the signed "b" is refused.
  return std::strcmp(format, "B") == 0 || std::strcmp(format, "c") == 0;
}

}  // namespace

std::optional<ByteBufferView> ByteBufferView::acquire(py::handle obj) {
  ByteBufferView result;
  if (PyObject_GetBuffer(obj.ptr(), &result.view_, PyBUF_FULL_RO) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  result.held_ = true;
  if (result.view_.itemsize != 1 || !is_unsigned_byte_format(result.view_.format)) {
    return std::nullopt;  // `result` releases the view
  }
  return result;
}

ByteBufferView::ByteBufferView(ByteBufferView&& other) noexcept
    : view_(other.view_), held_(std::exchange(other.held_, false)) {}

ByteBufferView::~ByteBufferView() {
  if (held_) PyBuffer_Release(&view_);
}

bool ByteBufferView::c_contiguous() const {
  return PyBuffer_IsContiguous(&view_, 'C') != 0;
}

std::vector<std::uint8_t> ByteBufferView::copy() const {
  std::vector<std::uint8_t> bytes(size());
  if (bytes.empty()) return bytes;
  // A strided view, such as `memoryview(b)[::2]`, has gaps between its items, so it is gathered in
  // C order instead of copied as one block.
  if (c_contiguous()) {
    std::memcpy(bytes.data(), view_.buf, bytes.size());
  } else if (PyBuffer_ToContiguous(bytes.data(), &view_, view_.len, 'C') != 0) {
    throw py::error_already_set();
  }
  return bytes;
}

Py_buffer ByteBufferView::take() {
  // From here the caller must release the view; the destructor no longer does.
  held_ = false;
  return view_;
}

}  // namespace kordune::python
