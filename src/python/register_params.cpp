/*
 * Ignores its builder, so running this step has no effect.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_params(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
