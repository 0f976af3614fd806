// The isinstance test against collections.abc.Sequence, shared by the bindings that accept
// any sequence, and how much room to make before reading one.
#pragma once

#include <Python.h>

#include <cstddef>

namespace kordune::python {

// PyObject_IsInstance(value, collections.abc.Sequence): 1, 0, or -1 with the Python error set
// (the test itself can run Python code, e.g. a metaclass __instancecheck__).
int is_abc_sequence(PyObject* value);

// The room to reserve before reading `length` items of `sequence`: the length of a list or a
// tuple, whose items exist; nothing for other sequences, whose reported length Python code
// chooses (2**62, say), so their room grows as items arrive.
std::size_t reserve_hint(PyObject* sequence, Py_ssize_t length);

}  // namespace kordune::python
