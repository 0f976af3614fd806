// Conversions shared by the document and page classes: dictionaries converted entry by entry
// (each entry a top-level conversion of its own), boxes as tuples, and the resolver that
// looks references up in a core document.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "core/document/pdf_document.h"
#include "core/utils/geometry.h"
#include "python/values/object_to_py.h"

namespace kordune::python {

namespace py = pybind11;

// Resolves references through `doc`, which the resolver keeps alive.
ObjectResolver resolver_for(PDFDocument::Ptr doc);

// A dict with str keys; every value converted with `options` in a conversion of its own.
// Raises the conversion's Python error.
py::dict dict_to_py(const Dict& dict, const ToPyOptions& options);

// (x0, y0, x1, y1) as a tuple of floats.
py::tuple rect_to_py(const Rect& rect);
py::object optional_rect_to_py(const std::optional<Rect>& rect);

}  // namespace kordune::python
