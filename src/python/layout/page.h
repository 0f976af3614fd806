// The Python class LTPage: an engine page shared read-only with every object made from it. Its
// children become Python objects only as Python code iterates it, one level at a time.
#pragma once

#include <pybind11/pybind11.h>

#include "core/layout/types/item.h"
#include "python/layout/objects.h"

namespace kordune::python {

namespace py = pybind11;

// A new LTPage object owning `page`. Converts nothing.
py::object ltpage_to_py(LTPage page);

// The engine page behind a page object; it lives as long as the object.
const LTPage& core_ref(const PyLTPage& page);

// A deep copy of that engine page (children and text groups included), for a caller that
// renders it. Nothing Python code did to objects made from the page reaches the copy.
LTPage py_ltpage_to_core(const PyLTPage& page);

}  // namespace kordune::python
