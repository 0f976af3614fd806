// Whether a thread may still take the interpreter lock.
#pragma once

#include <Python.h>

namespace kordune::python {

// True while the interpreter is initialised and not finalizing: once it finalizes, taking the
// lock from a thread that does not hold it is no longer safe.
inline bool interpreter_is_usable() {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsInitialized() && !Py_IsFinalizing();
#else
  return Py_IsInitialized() && !_Py_IsFinalizing();
#endif
}

}  // namespace kordune::python
