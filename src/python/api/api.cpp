// The extraction step of the module: the extraction and page-processing functions come first,
// the table functions (register_table) follow, and repair_pdf closes the step.
#include "python/api/extract_functions.h"
#include "python/registration.h"

namespace kordune::python {

void register_extract(ModuleBuilder& builder) {
  add_extraction_functions(builder);
  add_page_functions(builder);
}

void register_repair(ModuleBuilder& builder) { add_repair_function(builder); }

}  // namespace kordune::python
