// The module functions of the extraction step, in the order the module registers them.
#pragma once

#include <vector>

#include "core/layout/types/item.h"
#include "python/values/module_builder.h"

namespace kordune::python {

// extract_text, extract_text_from_path, extract_pages, extract_pages_from_path,
// extract_pages_with_images, extract_pages_with_images_from_path.
void add_extraction_functions(ModuleBuilder& builder);

// process_page, process_pages.
void add_page_functions(ModuleBuilder& builder);

// repair_pdf.
void add_repair_function(ModuleBuilder& builder);

// A list of LTPage objects, one per page, in order (their children convert when iterated).
py::list pages_to_py(std::vector<LTPage> pages);

}  // namespace kordune::python
