/*
 * No names come from this step; the builder stays unused.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_table(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
