// The converter classes (TextConverter, HTMLConverter, XMLConverter, HOCRConverter) and
// TagExtractor: each owns one engine renderer writing through a PyWriter to the file object it
// was given.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

// TextConverter, HTMLConverter, XMLConverter and HOCRConverter, in that order.
void add_converter_classes(ModuleBuilder& builder);
void add_tag_extractor_class(ModuleBuilder& builder);

}  // namespace kordune::python
