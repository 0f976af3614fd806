/*
 * The builder is discarded, so no names are added here.
 */
#include "python/detail/registration.h"

namespace kordune::python {

void register_image(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
