// One walk over a number tree of Python objects, giving its (key, value) pairs in walk order:
// a node's "Nums" before the pairs of its "Kids". Unusable parts contribute nothing.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "python/values/loop_signal_check.h"

namespace kordune::python {

namespace py = pybind11;

// Kids nest at most this deep; deeper nodes contribute nothing, so no tree exhausts the stack.
inline constexpr int kMaxNumberTreeDepth = 256;
// A reference object is resolved at most this many times in a row (a reference that resolves
// to itself would otherwise never end); beyond it the object counts as None.
inline constexpr int kMaxResolveSteps = 64;

// `obj` followed through `resolve()` while it has both `objid` and `resolve`; None when a
// `resolve` call raises. A lookup error other than AttributeError propagates.
py::object resolve_pdf_obj(py::handle obj);

class NumberTreeWalk {
 public:
  // The list of (int, value) tuples of the tree at `root`. Raises the Python errors the walk
  // passes on (reading `objid`, fetching items of "Nums" or "Kids").
  py::list run(py::handle root);

 private:
  void visit(py::handle node, int depth);
  void read_nums(py::handle nums);

  std::unordered_set<std::int64_t> visited_objids_;
  // Dict nodes already walked, by identity: a tree of plain dicts that contains itself, or
  // shares one node many times, is walked once per node. `held_` keeps them alive so that no
  // identity is reused during the walk.
  std::unordered_set<PyObject*> walked_nodes_;
  std::vector<py::object> held_;
  py::list out_;
  LoopSignalCheck check_;  // over every "Kids" and "Nums" of the tree
};

}  // namespace kordune::python
