// PyBufferOwner: keeps an acquired Python buffer view alive as the owner of shared engine bytes,
// so that the engine reads the Python object's memory in place.
#pragma once

#include <Python.h>

#include <memory>

#include "core/model/shared_bytes.h"

namespace kordune::python {

class PyBufferOwner {
 public:
  // Takes over `view`, which must be acquired, read-only and C-contiguous. The view stays where
  // it was acquired: its shape and strides may point into the struct itself.
  explicit PyBufferOwner(std::unique_ptr<Py_buffer> view) : view_(std::move(view)) {}
  PyBufferOwner(const PyBufferOwner&) = delete;
  PyBufferOwner& operator=(const PyBufferOwner&) = delete;
  // May run on any thread, with or without the interpreter lock: the view is released under
  // the lock, which is taken for it when needed. Once the interpreter is finalizing, and on a
  // thread without the lock once the module's exit hook has run, the view is left as it is,
  // since the lock can no longer be taken safely.
  ~PyBufferOwner();

  // Shared bytes over the view's memory whose owner is a new PyBufferOwner holding `view`.
  static SharedBytes share(std::unique_ptr<Py_buffer> view);

 private:
  std::unique_ptr<Py_buffer> view_;
};

// The module's exit hook, at its end: from now on a thread without the interpreter lock leaves
// the views it lets go of to the process. Waits for those already on their way to the lock.
// Call without the interpreter lock.
void close_buffer_releases_off_python_threads();

}  // namespace kordune::python
