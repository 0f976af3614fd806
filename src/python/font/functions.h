// The module functions name2unicode, glyphname2unicode, latin_encoding, font_metrics and
// get_widths.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

// Registers the five functions in that order.
void add_font_functions(ModuleBuilder& builder);

}  // namespace kordune::python
