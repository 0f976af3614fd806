// The functions decode_text and isnumber.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

// Registers decode_text and isnumber.
void add_text_helper_functions(ModuleBuilder& builder);

// The text of PDF text-string bytes (UTF-16BE after FE FF, else PDFDocEncoding) as a str.
py::str decoded_text_to_py(std::string_view bytes);

}  // namespace kordune::python
