/*
 * Presents a number tree to Python as its (key, value) pairs and as a lookup by integer key.
 * Reading the values, iterating and looking up all go through one helper that walks the tree anew,
 * so a change in the underlying dicts shows at the next read.
 */
#include "python/document/number_tree.h"

#include "python/document/number_tree_walk.h"
#include "python/values/args.h"

namespace kordune::python {
namespace {

// Needs a new NumberTreeWalk per call: the object keeps its visited sets and output list, so a
// second run on it would skip the nodes already seen.
py::list compute_values(const PyNumberTree& tree) { return NumberTreeWalk().run(tree.obj); }

py::object lookup(const PyNumberTree& tree, std::int64_t key) {
  // Keys of a well-formed tree ascend in walk order, so the first greater key ends the search.
  for (py::handle pair : compute_values(tree)) {
    // The walk built this item from an int64, so the conversion cannot overflow.
    std::int64_t found = PyLong_AsLongLong(PyTuple_GET_ITEM(pair.ptr(), 0));
    if (found == key) return py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(pair.ptr(), 1));
    // With keys 0, 5 and 9, a lookup of 7 stops at 9 and gives None.
    if (found > key) break;
  }
  return py::none();
}

}  // namespace

void add_number_tree_class(ModuleBuilder& builder) {
  builder.add_class(
      py::class_<PyNumberTree>(builder.module(), "NumberTree",
                               gc_support<PyNumberTree>(),
                               "NumberTree(obj)\n--\n\nNumber tree for PDF name/number trees.")
          .def(py::init([](py::object obj) { return PyNumberTree{std::move(obj)}; }),
               "__init__(self, obj)\n--\n\n", py::arg("obj"))
          .def_property_readonly("values", &compute_values)
          .def(
              "lookup",
              [](const PyNumberTree& self, py::object key) {
                return lookup(self, arg<std::int64_t>(key, "key"));
              },
              "lookup(self, key)\n--\n\n", py::arg("key"))
          .def(
              "__iter__",
              [](const PyNumberTree& self) { return py::iter(compute_values(self)); },
              "__iter__(self)\n--\n\n"));
}

}  // namespace kordune::python
