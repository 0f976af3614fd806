// The Python classes CMapDB and EncodingDB: class methods only, no instances.
#pragma once

#include "python/detail/module_builder.h"

namespace kordune::python {

// Never instantiated; they exist to give the classes a C++ type.
struct PyCMapDB {};
struct PyEncodingDB {};

// Registers CMapDB, then EncodingDB.
void add_cmap_db_classes(ModuleBuilder& builder);

}  // namespace kordune::python
