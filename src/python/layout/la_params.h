// PyLAParams, the Python class LAParams: the layout-analysis parameters as a plain record that
// Python code builds and changes freely. Values are checked only when a caller turns the object
// into engine parameters for a call.
#pragma once

#include <optional>

#include "core/layout/la_params.h"
#include "python/values/module_builder.h"

namespace kordune::python {

struct PyLAParams {
  using bound_value_tag = BoundValueTag;

  double line_overlap = 0.5;
  double char_margin = 2.0;
  double line_margin = 0.5;
  double word_margin = 0.1;
  std::optional<double> boxes_flow = 0.5;
  bool detect_vertical = false;
  bool all_texts = false;
};

// The engine parameters, copied at this moment; ValueError "boxes_flow should be None, or a
// number between -1 and +1" when boxes_flow is present and outside [-1, +1] or NaN.
LAParams core_laparams(const PyLAParams& params);

// A `laparams` argument: None gives none; an LAParams object its engine parameters (ValueError
// as core_laparams); anything else TypeError "argument '<name>': ...".
std::optional<LAParams> laparams_arg(py::handle value, const char* name);

// Registers the class LAParams.
void add_laparams_class(ModuleBuilder& builder);

}  // namespace kordune::python
