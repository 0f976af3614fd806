// The isinstance test against collections.abc.Sequence, shared by the bindings that accept
// any sequence.
#pragma once

#include <Python.h>

namespace kordune::python {

// PyObject_IsInstance(value, collections.abc.Sequence): 1, 0, or -1 with the Python error set
// (the test itself can run Python code, e.g. a metaclass __instancecheck__).
int is_abc_sequence(PyObject* value);

}  // namespace kordune::python
