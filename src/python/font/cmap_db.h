// The Python classes CMapDB and EncodingDB: class methods only, no instances.
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

// Never instantiated (without a constructor, the classes refuse __new__ too); they exist to
// give the classes a C++ type.
struct PyCMapDB {
  using bound_value_tag = BoundValueTag;
};
struct PyEncodingDB {
  using bound_value_tag = BoundValueTag;
};

// Registers CMapDB, then EncodingDB.
void add_cmap_db_classes(ModuleBuilder& builder);

}  // namespace kordune::python
