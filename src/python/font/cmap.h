// The Python map classes CMap, IdentityCMap, IdentityCMapByte and UnicodeMap over the engine's
// maps, which never change once wrapped; only the dictionary views fill in, once each.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/font/cmap.h"
#include "core/font/cmap_data_file.h"
#include "core/font/unicode_map.h"
#include "python/values/module_builder.h"
#include "python/values/view_cache.h"

namespace kordune::python {

// The maps are shared with the methods that read them, so that a method whose Python calls
// re-run `__init__` on the instance keeps a live map.
struct PyCMap {
  using bound_value_tag = BoundValueTag;
  std::shared_ptr<const CMap> inner;
  ViewCache attrs_cache;
  ViewCache code2cid_cache;

  int traverse(visitproc visit, void* arg) const;
  void clear();
};

struct PyIdentityCMap {
  using bound_value_tag = BoundValueTag;
  IdentityCMap inner;
};

struct PyIdentityCMapByte {
  using bound_value_tag = BoundValueTag;
  IdentityCMapByte inner;
};

struct PyUnicodeMap {
  using bound_value_tag = BoundValueTag;
  std::shared_ptr<const UnicodeMapData> inner;  // the map and the entries it was built with
  ViewCache cid2unichr_cache;

  int traverse(visitproc visit, void* arg) const;
  void clear();
};

// Registers CMap, IdentityCMap, IdentityCMapByte and UnicodeMap, in that order.
void add_cmap_classes(ModuleBuilder& builder);

// New Python objects of the map classes (the classes must be registered).
py::object cmap_to_py(CMap cmap);
py::object unicode_map_to_py(UnicodeMapData map);
// A CMap becomes a CMap holding a copy; the identity maps keep their vertical flag.
py::object dyn_cmap_to_py(const DynCMap& cmap);

}  // namespace kordune::python
