#include "python/registration.h"
#include "python/table/functions.h"

namespace kordune::python {

void register_table(ModuleBuilder& builder) {
  // The extraction and page-processing functions (extract_text ... process_pages) come first.
  add_table_functions(builder);
  // repair_pdf follows the table functions.
}

}  // namespace kordune::python
