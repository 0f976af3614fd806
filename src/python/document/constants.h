// The module constants of the document step: PDFDocEncoding, INF, MATRIX_IDENTITY and the six
// interned keyword objects KEYWORD_*.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

// Adds the constants in their registration order. Interning the keywords creates the
// process-wide keyword table.
void add_document_constants(ModuleBuilder& builder);

}  // namespace kordune::python
