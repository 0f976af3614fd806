// Calls of the wrong form to the module's pybind11-made callables (an unknown keyword, a missing
// or extra positional value) raise TypeError in Python's own words (call_shape.h), naming the
// callable and the argument, instead of pybind11's list of signatures and the repr of every
// value given. Each callable's entry is checked before pybind11 matches its arguments, so a
// call of the wrong form never makes a text of the values given.
#pragma once

#include <pybind11/pybind11.h>

namespace kordune::python {

// Routes every pybind11 function of `module`, of its classes (pybind11 knows them all, the
// hidden ones too) and of its submodules through the check. Call once the module is built.
void check_calls_of(pybind11::module_ module);

}  // namespace kordune::python
