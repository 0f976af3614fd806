/*
 * An empty step: the builder comes back as it was.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_font(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
