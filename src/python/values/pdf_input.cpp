#include "python/values/pdf_input.h"

#include "python/values/args.h"
#include "python/values/buffer_owner.h"
#include "python/values/byte_buffer_view.h"

namespace kordune::python {

PdfInput PdfInput::from_py(py::handle data) {
  std::optional<ByteBufferView> view = ByteBufferView::acquire(data);
  if (!view) raise_type("data must be a bytes-like object");
  // Read-only and contiguous: the engine can read the object's memory in place.
  if (view->readonly() && view->c_contiguous()) {
    return PdfInput(PyBufferOwner::share(view->take()), true);
  }
  return PdfInput(SharedBytes::from_vector(view->copy()), false);
}

}  // namespace kordune::python
