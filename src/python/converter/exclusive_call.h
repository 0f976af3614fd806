// The calls of the converter classes and TagExtractor: each has its object to itself, and a
// write that failed during the call is raised from it.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <utility>

#include "python/converter/writer.h"

namespace kordune::python {

namespace py = pybind11;

// Runs `body` with `busy` set. A call made while `busy` is set (from inside the file object's
// `write`, say) raises RuntimeError "<class_name> is already mutably borrowed" and does nothing.
// Once `busy` is clear again, raises the exception of the first `write` or `flush` of the file
// object that failed during `body` (the writer refused the rest of the call's output).
template <class Body>
void run_exclusive(bool& busy, PyWriter& writer, const char* class_name, Body&& body) {
  if (busy) {
    PyErr_Format(PyExc_RuntimeError, "%s is already mutably borrowed", class_name);
    throw py::error_already_set();
  }
  busy = true;
  try {
    std::forward<Body>(body)();
  } catch (...) {
    busy = false;
    (void)writer.take_failure();  // the body's own error wins; the next call writes again
    throw;
  }
  busy = false;
  if (std::optional<py::error_already_set> failure = writer.take_failure()) throw *failure;
}

}  // namespace kordune::python
