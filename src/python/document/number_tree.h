// The class NumberTree: reads a PDF number tree given as Python objects (dicts with "Nums"
// and "Kids", possibly behind reference objects that have `objid` and `resolve`).
#pragma once

#include "python/values/module_builder.h"

namespace kordune::python {

// The tree's root object; every read walks it again, so nothing is cached.
struct PyNumberTree {
  using bound_value_tag = BoundValueTag;

  py::object obj;

  // For the cycle collector: the object may hold the tree.
  int traverse(visitproc visit, void* arg) const {
    Py_VISIT(obj.ptr());
    return 0;
  }
  void clear() {
    py::object dropped = std::move(obj);
    obj = py::none();
  }
};

// Registers the class NumberTree.
void add_number_tree_class(ModuleBuilder& builder);

}  // namespace kordune::python
