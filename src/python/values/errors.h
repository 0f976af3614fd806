// The one place where an engine error becomes a Python exception.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "core/error.h"

namespace kordune::python {

// The prefixes of the page and table extraction calls' error messages.
inline constexpr const char* kExtractPagesFailed = "Failed to extract pages: ";
inline constexpr const char* kExtractTablesFailed = "Failed to extract tables: ";

// Raises ValueError "<context><display text>", e.g. "Failed to parse PDF: no valid xref ...".
[[noreturn]] void raise_pdf_error(std::string_view context, const PdfError& error);

}  // namespace kordune::python
