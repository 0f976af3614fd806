// The document-level classes of the module, registered by the document step in this order:
// PDFResourceManager; (the literal classes); PSBaseParser, PSStackParser, PDFParser;
// PDFDocument; PDFStream, PDFPage; (NumberTree).
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

void add_resource_manager_class(ModuleBuilder& builder);  // PDFResourceManager
void add_parser_classes(ModuleBuilder& builder);          // PSBaseParser, PSStackParser, PDFParser
void add_document_class(ModuleBuilder& builder);          // PDFDocument
void add_stream_class(ModuleBuilder& builder);            // PDFStream
void add_page_class(ModuleBuilder& builder);              // PDFPage

}  // namespace kordune::python
