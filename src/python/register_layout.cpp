/*
 * Returns without touching the builder; the module gains nothing here.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_layout(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
