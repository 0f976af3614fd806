// PyWriter: the byte writer through which the converter classes and TagExtractor write to a
// Python file object: every piece the renderer writes becomes one bytes object passed to the
// object's `write`, and a flush calls its `flush` when it has one.
//
// A failing `write` or `flush` is not lost: the writer keeps the exception and refuses every
// later write and flush (without calling Python) until the class that owns it takes the
// exception and raises it from the call that wrote. So a call stops writing at its first
// failure, and the next call may try again.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <optional>

#include "core/interp/byte_writer.h"

namespace kordune::python {

namespace py = pybind11;

class PyWriter final : public ByteWriter {
 public:
  // Like every holder of Python references, it is made, moved and destroyed with the
  // interpreter lock held (the owning Python object does that).
  explicit PyWriter(py::object outfp) : outfp_(std::move(outfp)) {}

  // Both take the interpreter lock themselves, so they may run on any thread.
  Result<void> write_all(std::span<const std::uint8_t> bytes) override;
  // A file object without a `flush` attribute (or whose lookup fails) flushes successfully.
  Result<void> flush() override;

  // The exception of the first write or flush that failed since the last call, if any; writing
  // resumes afterwards. Call with the interpreter lock held.
  std::optional<py::error_already_set> take_failure();

  // For the cycle collector of the owning class: the file object may refer back to it.
  int traverse(visitproc visit, void* arg) const;
  void clear();

 private:
  Result<void> keep_failure();

  py::object outfp_;
  std::optional<py::error_already_set> failure_;
};

}  // namespace kordune::python
