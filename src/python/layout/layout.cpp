// Uses: values/.
// The params step (LAParams) and the layout step (the layout classes, in the module's order).
#include "python/layout/classes.h"
#include "python/layout/la_params.h"
#include "python/registration.h"

namespace kordune::python {

void register_params(ModuleBuilder& builder) { add_laparams_class(builder); }

void register_layout(ModuleBuilder& builder) {
  add_ltpage_class(builder);
  add_ltchar_class(builder);
  add_text_line_classes(builder);
  add_text_box_classes(builder);
  add_ltimage_class(builder);
  add_ltfigure_class(builder);
  add_path_classes(builder);
  add_ltanno_class(builder);
}

}  // namespace kordune::python
