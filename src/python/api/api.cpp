// Uses: values/, document/, layout/ (pages of a PDFDocument, laid out with LAParams as LTPage).
// The extraction step of the module: the extraction and page-processing functions come first,
// the table functions (register_table) follow, and repair_pdf closes the step. The async page
// stream has its own step, before the extraction step.
#include "python/api/async_page_stream.h"
#include "python/api/extract_functions.h"
#include "python/registration.h"

namespace kordune::python {

void register_extract(ModuleBuilder& builder) {
  add_extraction_functions(builder);
  add_page_functions(builder);
}

void register_repair(ModuleBuilder& builder) { add_repair_function(builder); }

void register_async_stream(ModuleBuilder& builder) {
  // async_runtime_poc, extract_pages_async, extract_pages_async_from_document.
  add_async_page_stream(builder);
}

}  // namespace kordune::python
