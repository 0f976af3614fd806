/*
 * Accepts the builder but leaves it alone, adding no names.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_utils(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
