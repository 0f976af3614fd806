// The codec classes of the module, registered by the codec step after its functions, in this
// order: Arcfour, CCITTG4Parser, CCITTFaxDecoder.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

void add_arcfour_class(ModuleBuilder& builder);  // Arcfour
void add_ccitt_classes(ModuleBuilder& builder);  // CCITTG4Parser, CCITTFaxDecoder

}  // namespace kordune::python
