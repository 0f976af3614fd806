// The lenient conversion of Python values into PDF objects used by the casting functions:
// every value either becomes a PDF object or nothing, and no Python error escapes but those that
// are no value's (ordinary_errors.h).
#pragma once

#include <Python.h>

#include <optional>

#include "core/model/object.h"

namespace kordune::python {

// None, bool, a 64-bit integer (int or __index__), a float (float, a larger int, __float__),
// bytes, str (its UTF-8 bytes as a String), a dict with str keys, or a sequence (list, tuple,
// collections.abc.Sequence) of at most 2**24 items that all convert; anything else, and any
// error met on the way, give nothing. Throws SignalHandlerRaised when a signal handler raised
// while containers were read, and py::error_already_set for an error that is no Exception.
std::optional<PDFObject> obj_to_pdf(PyObject* value);

}  // namespace kordune::python
