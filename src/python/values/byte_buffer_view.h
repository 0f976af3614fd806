// ByteBufferView: an acquired Python buffer view whose items are unsigned single bytes, released
// when the view object goes away (on the thread that holds the interpreter lock).
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kordune::python {

namespace py = pybind11;

class ByteBufferView {
 public:
  // A full read-only request (format, shape, strides, suboffsets) on `obj`, accepted when the
  // items are one byte wide with the format "B" or "c" (an absent format counts as "B"; a
  // byte-order prefix such as "<B" is allowed). Nothing when `obj` has no buffer or the view is
  // refused; the Python error is cleared.
  static std::optional<ByteBufferView> acquire(py::handle obj);

  ByteBufferView(ByteBufferView&& other) noexcept = default;
  ByteBufferView& operator=(ByteBufferView&&) = delete;
  ByteBufferView(const ByteBufferView&) = delete;
  ~ByteBufferView();

  const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view_->buf); }
  std::size_t size() const { return static_cast<std::size_t>(view_->len); }
  bool readonly() const { return view_->readonly != 0; }
  bool c_contiguous() const;

  // The contents in C (row-major) order; raises the Python error of the copy.
  std::vector<std::uint8_t> copy() const;

  // Hands the acquired view over to the caller, who must release it with PyBuffer_Release.
  std::unique_ptr<Py_buffer> take();

 private:
  ByteBufferView() = default;

  // On the heap so that it never moves: an exporter may point `shape` and `strides` into the
  // struct itself (bytes and bytearray do), and a moved copy would read them from freed memory.
  // Null once released or taken.
  std::unique_ptr<Py_buffer> view_;
};

}  // namespace kordune::python
