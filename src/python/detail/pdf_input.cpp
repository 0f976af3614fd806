#include "python/detail/pdf_input.h"

#include "python/detail/args.h"
#include "python/detail/byte_buffer_view.h"
#include "python/detail/py_buffer_owner.h"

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
