// The Python font classes PDFFont and PDFCIDFont.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

// Registers PDFFont, then PDFCIDFont.
void add_font_classes(ModuleBuilder& builder);

}  // namespace kordune::python
