// Uses: values/, document/, layout/ (tables of a PDFDocument, laid out with LAParams).
// The table step (the table functions) and the table-stream step.
#include "python/registration.h"
#include "python/table/functions.h"
#include "python/table/stream.h"

namespace kordune::python {

void register_table(ModuleBuilder& builder) {
  // The extraction and page-processing functions (extract_text ... process_pages) come first.
  add_table_functions(builder);
  // repair_pdf follows the table functions.
}

void register_table_stream(ModuleBuilder& builder) { add_table_stream(builder); }

}  // namespace kordune::python
