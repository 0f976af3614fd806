#include "python/api/async_page_stream.h"
#include "python/registration.h"
#include "python/table/stream.h"

namespace kordune::python {

void register_stream(ModuleBuilder& builder) {
  // async_runtime_poc, extract_pages_async, extract_pages_async_from_document, then the table
  // stream.
  add_async_page_stream(builder);
  add_table_stream(builder);
}

}  // namespace kordune::python
