// The module's own name and keyword objects (`PSLiteral`, `PSKeyword`) and the functions `LIT`
// and `KWD` that hand out the shared one of each name.
#pragma once

#include <string>

#include "python/values/module_builder.h"

namespace kordune::python {

// Immutable; two objects stand for the same name only when they are the same object.
struct PyPSLiteral {
  using bound_value_tag = BoundValueTag;
  std::string name;  // the name's bytes
};

struct PyPSKeyword {
  using bound_value_tag = BoundValueTag;
  std::string name;  // the keyword's bytes
};

// Registers the classes PSLiteral and PSKeyword.
void add_literal_classes(ModuleBuilder& builder);
// Registers the functions LIT and KWD.
void add_literal_functions(ModuleBuilder& builder);

// A name argument: a sequence of integers 0 to 255 (never a str), else a str's UTF-8 bytes.
// Anything else raises TypeError "argument '<arg_name>': ..." from the failed str conversion.
std::string name_bytes_from_py(py::handle value, const char* arg_name);

}  // namespace kordune::python
