/*
 * Forwards the parameter registration step of build_module to add_laparams_class.
 */
#include "python/layout/la_params.h"
#include "python/registration.h"

namespace kordune::python {

void register_params(ModuleBuilder& builder) { add_laparams_class(builder); }

}  // namespace kordune::python
