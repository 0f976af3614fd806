// The registration of the layout classes, one function per group, called by register_layout in
// the module's order.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

void add_ltpage_class(ModuleBuilder& builder);         // LTPage, and PyLTPageIter (hidden)
void add_ltchar_class(ModuleBuilder& builder);         // LTChar
void add_text_line_classes(ModuleBuilder& builder);    // LTTextLineHorizontal, ...Vertical
void add_text_box_classes(ModuleBuilder& builder);     // LTTextBoxHorizontal, ...Vertical
void add_ltimage_class(ModuleBuilder& builder);        // LTImage
void add_ltfigure_class(ModuleBuilder& builder);       // LTFigure
void add_path_classes(ModuleBuilder& builder);         // LTRect, LTLine, LTCurve
void add_ltanno_class(ModuleBuilder& builder);         // LTAnno

}  // namespace kordune::python
