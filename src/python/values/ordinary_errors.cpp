/*
 * Tests errors against Exception, either still pending in the interpreter or already caught in
 * C++.
 */
#include "python/values/ordinary_errors.h"

namespace kordune::python {

void clear_ordinary_error() {
  if (!PyErr_Occurred()) return;
  if (!PyErr_ExceptionMatches(PyExc_Exception)) throw py::error_already_set();
  PyErr_Clear();
}

void rethrow_unless_ordinary(py::error_already_set& error) {
  // A bare throw needs an exception being handled; outside a catch block it calls std::terminate.
  if (!error.matches(PyExc_Exception)) throw;
}

}  // namespace kordune::python
