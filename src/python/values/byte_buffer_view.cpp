/*
 * Acquires a Python object's buffer for reading, refuses items that are not plain bytes, and lets
 * the caller read, copy or take over the memory. One owner at a time holds the view and releases
 * it: the object, or the caller after a take.
 */
#include "python/values/byte_buffer_view.h"

#include <cstring>
#include <utility>

namespace kordune::python {
namespace {

bool is_unsigned_byte_format(const char* format) {
  if (!format) return true;
  // A struct-module byte-order or alignment prefix, as foreign-function arrays report it.
  if (format[0] != '\0' && std::strchr("@=<>!", format[0]) != nullptr) ++format;
  return std::strcmp(format, "B") == 0 || std::strcmp(format, "c") == 0;
}

}  // namespace

std::optional<ByteBufferView> ByteBufferView::acquire(py::handle obj) {
  auto view = std::make_unique<Py_buffer>();
  if (PyObject_GetBuffer(obj.ptr(), view.get(), PyBUF_FULL_RO) != 0) {
    PyErr_Clear();
    return std::nullopt;
  }
  // The view goes in only after it was acquired, so the destructor never releases an unfilled
  // struct.
  ByteBufferView result;
  result.view_ = std::move(view);
  if (result.view_->itemsize != 1 || !is_unsigned_byte_format(result.view_->format)) {
    return std::nullopt;  // `result` releases the view
  }
  return result;
}

ByteBufferView::~ByteBufferView() {
  if (view_) PyBuffer_Release(view_.get());
}

bool ByteBufferView::c_contiguous() const {
  return PyBuffer_IsContiguous(view_.get(), 'C') != 0;
}

std::vector<std::uint8_t> ByteBufferView::copy() const {
  std::vector<std::uint8_t> bytes(size());
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (bytes.empty()) return bytes;
  if (c_contiguous()) {
    std::memcpy(bytes.data(), view_->buf, bytes.size());
  } else if (PyBuffer_ToContiguous(bytes.data(), view_.get(), view_->len, 'C') != 0) {
    throw py::error_already_set();
  }
  return bytes;
}

// Leaves a null view, so the destructor releases nothing; data(), size() and copy() must not be
// called afterwards.
std::unique_ptr<Py_buffer> ByteBufferView::take() { return std::move(view_); }

}  // namespace kordune::python
