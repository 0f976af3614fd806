// The registration steps of the module, in the order the module builder runs them. Each adds
// its names through the ModuleBuilder and throws py::error_already_set on the first failure.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

void register_params(ModuleBuilder& builder);        // LAParams
void register_casting(ModuleBuilder& builder);       // safe_int ... safe_rect_list
void register_codec(ModuleBuilder& builder);         // codec functions, Arcfour, CCITT classes
void register_document(ModuleBuilder& builder);      // documents, parsers, literals, constants
void register_font(ModuleBuilder& builder);          // fonts, CMaps, encodings
void register_image(ModuleBuilder& builder);         // ImageWriter
void register_layout(ModuleBuilder& builder);        // layout classes
void register_converter(ModuleBuilder& builder);     // converter classes, TagExtractor
void register_async_stream(ModuleBuilder& builder);  // async page stream
void register_table_stream(ModuleBuilder& builder);  // table stream
void register_extract(ModuleBuilder& builder);       // extraction and page-processing functions
void register_table(ModuleBuilder& builder);         // table functions
void register_repair(ModuleBuilder& builder);        // repair_pdf
void register_utils(ModuleBuilder& builder);         // geometry and text helpers, Plane

}  // namespace kordune::python
