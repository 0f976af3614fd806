/*
 * Hands the builder straight to add_async_page_stream, which does all of the adding.
 */
#include "python/async_page_stream.h"
#include "python/detail/registration.h"

namespace kordune::python {

void register_stream(ModuleBuilder& builder) {
  // async_runtime_poc, extract_pages_async, extract_pages_async_from_document.
  add_async_page_stream(builder);
}

}  // namespace kordune::python
