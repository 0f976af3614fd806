/*
 * Leaves the builder unused, so this step adds no names.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_casting(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
