/*
 * Takes the builder and returns at once, adding no names.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_document(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
