// Uses: values/, layout/ (the converters render LTPage trees, laid out with LAParams).
// The converter step: the converter classes, then TagExtractor.
#include "python/converter/converters.h"
#include "python/registration.h"

namespace kordune::python {

void register_converter(ModuleBuilder& builder) {
  add_converter_classes(builder);  // TextConverter ... HOCRConverter
  add_tag_extractor_class(builder);
}

}  // namespace kordune::python
