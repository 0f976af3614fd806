/*
 * Does nothing with the builder; calling this step changes nothing.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_codec(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
