// How instances of the module's classes, and of the pybind11 types behind them, come to be.
//
// pybind11 reports some failures of its allocation slots by throwing a C++ exception out of
// them. The interpreter calls those slots from its C code, where a throw ends the process
// (std::terminate): `type(x).__base__()` and `type(f.__self__)()` (f any function of the module)
// did so. Here the slots raise TypeError instead, and every bound class allocates through a slot
// and a `__new__` of its own, as the interpreter's own classes do, so that copyreg (pickling with
// protocols 0 and 1, `__reduce__`) refuses the class itself ("cannot pickle 'X' object") instead
// of calling its base class with the object.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// Makes pybind11's base class of the module's bound classes and its function-record type raise
// TypeError where their slots would throw. Runs once, before the module's classes are made;
// again, it does nothing.
void guard_pybind11_allocation();

// Gives the bound class `cls` its own `__new__`, the interpreter's wrapper of its allocation
// slot. A class without a constructor (`constructible` false) gets a slot that refuses, with the
// TypeError its call raises, so that neither the call nor `__new__` makes an object without a
// value.
void give_own_allocation(py::handle cls, bool constructible);

}  // namespace kordune::python
