#include "python/detail/registration.h"
#include "python/py_table_stream.h"

namespace kordune::python {

void register_stream(ModuleBuilder& builder) {
  // The asynchronous page stream's functions (async_runtime_poc, extract_pages_async,
  // extract_pages_async_from_document) come first.
  add_table_stream(builder);
}

}  // namespace kordune::python
