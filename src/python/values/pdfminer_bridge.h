// The outside package `pdfminer`, imported at call time: its PSLiteral and PDFObjRef classes
// stand for names and unresolved references in document-level results, and its exception
// classes are raised for parser errors.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "core/model/object.h"

namespace kordune::python {

namespace py = pybind11;

// A new pdfminer.psparser.PSLiteral of the name's bytes (no interning). Raises the error of the
// import, the lookup or the call (an ImportError when the package is missing).
py::object name_to_psliteral(std::string_view name);

// A new pdfminer.pdftypes.PDFObjRef(doc, objid), or PDFObjRef(doc, objid, genno) when
// `with_genno`. Raises as name_to_psliteral.
py::object make_pdfminer_objref(py::handle doc, PDFObjRef ref, bool with_genno);

// The exception pdfminer.psexceptions.<class_name>(message), ready to be raised; ValueError
// with the same message when the package, the class or the call fails.
py::object ps_exception(const char* class_name, std::string_view message);

// Raises ps_exception(class_name, message).
[[noreturn]] void raise_ps_exception(const char* class_name, std::string_view message);

}  // namespace kordune::python
