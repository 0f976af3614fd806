// The errors a lenient conversion may take for a value it cannot use.
//
// Many conversions of the module skip an item, or give no value, when converting fails, and
// discard the Python error. Only an Exception is a value's error: KeyboardInterrupt and
// SystemExit are the caller's (Ctrl-C's handler runs inside any conversion that runs Python code,
// the caller's __float__ say, or formats a message), and must reach it, as Python's own
// `except Exception` lets them through.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

namespace kordune::python {

namespace py = pybind11;

// Clears the pending Python error, if any, when it is an Exception; throws it
// (py::error_already_set) when it is not.
void clear_ordinary_error();

// Inside a catch of `error` that discards it: rethrows it unless it is an Exception.
void rethrow_unless_ordinary(py::error_already_set& error);

}  // namespace kordune::python
