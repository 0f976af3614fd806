// Python values to engine values: PDF objects, names of Python objects, and string maps.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "core/model/object.h"

namespace kordune::python {

namespace py = pybind11;

// The PDF object for a Python value. The first matching rule decides: None; a PDFStream object
// (a copy of its engine stream); bool; an integer in the signed 64-bit range; anything with a
// float value; bytes; anything with a name (psliteral_name); str (a Name); dict with str keys;
// a sequence (list, tuple, collections.abc.Sequence). Anything else raises TypeError
// "unsupported PDF object type". A value that contains itself, or nests deeper than
// kMaxValueDepth, raises ValueError instead of exhausting the stack.
PDFObject py_to_pdf_object(py::handle value);

// py_to_pdf_object of `value.resolve()` when `value` has a `resolve` method that does not raise,
// else of `value` itself. Only the top-level value is resolved.
PDFObject py_to_pdf_object_resolving_refs(py::handle value);

// The name of an own PSLiteral or PSKeyword, else the `name` attribute when it is a str or
// bytes (bytes decoded as UTF-8, invalid sequences replaced by U+FFFD); errors are dropped.
std::optional<std::string> psliteral_name(py::handle value);

// A dict of str to str as a hash map; TypeError for anything else.
std::unordered_map<std::string, std::string> py_any_to_string_map(py::handle value);

}  // namespace kordune::python
