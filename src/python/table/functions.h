// The table functions: extract_tables_from_document (every page of a document, each with its
// geometry, on worker threads), _extract_tables_core (one page by index) and
// _extract_tables_from_page_objects (characters and ruling lines given as dicts).
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

// Adds the three functions, in that order.
void add_table_functions(ModuleBuilder& builder);

}  // namespace kordune::python
