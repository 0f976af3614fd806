// The one place where an engine error becomes a Python exception.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "core/error.h"

namespace kordune::python {

// Raises ValueError "<context><display text>", e.g. "Failed to parse PDF: no valid xref ...".
[[noreturn]] void raise_pdf_error(std::string_view context, const PdfError& error);

}  // namespace kordune::python
