#include "python/values/buffer_owner.h"

#include "python/values/interpreter_state.h"

namespace kordune::python {

PyBufferOwner::~PyBufferOwner() {
  if (!interpreter_is_usable()) return;
  PyGILState_STATE state = PyGILState_Ensure();
  PyBuffer_Release(view_.get());
  PyGILState_Release(state);
}

SharedBytes PyBufferOwner::share(std::unique_ptr<Py_buffer> view) {
  const auto* data = static_cast<const std::uint8_t*>(view->buf);
  const auto size = static_cast<std::size_t>(view->len);
  std::shared_ptr<const PyBufferOwner> owner;
  try {
    owner = std::make_shared<const PyBufferOwner>(std::move(view));
  } catch (...) {
    // The allocation failed before `view` was handed over: no owner was made to release it.
    if (view) PyBuffer_Release(view.get());
    throw;
  }
  return SharedBytes(owner, data, size);
}

}  // namespace kordune::python
