/*
 * Keeps a Python buffer alive for as long as a `SharedBytes` reads it in place, and releases it
 * with the last holder.
 */
#include "python/detail/py_buffer_owner.h"

#include <memory>

#include "python/detail/interpreter_state.h"

namespace kordune::python {

PyBufferOwner::~PyBufferOwner() {
  // Without a usable interpreter the lock cannot be taken, so the view is left unreleased.
  if (!interpreter_is_usable()) return;
  PyGILState_STATE state = PyGILState_Ensure();
  PyBuffer_Release(&view_);
  PyGILState_Release(state);
}

SharedBytes PyBufferOwner::share(Py_buffer view) {
  std::shared_ptr<const PyBufferOwner> owner;
  try {
    owner.reset(new PyBufferOwner(view));
  } catch (...) {
    PyBuffer_Release(&view);  // no owner was made to release it later
    throw;
  }
  const auto* data = static_cast<const std::uint8_t*>(view.buf);
  return SharedBytes(owner, data, static_cast<std::size_t>(view.len));
}

}  // namespace kordune::python
