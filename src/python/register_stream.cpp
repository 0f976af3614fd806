#include "python/detail/registration.h"

namespace kordune::python {

void register_stream(ModuleBuilder& builder) { (void)builder; }

}  // namespace kordune::python
