// The members of the Python class PDFDocument, split by concern: opening (pdf_document_open.cpp),
// objects and cross-reference data (pdf_document_objects.cpp), pages and labels
// (pdf_document_pages.cpp). `self` is always a PDFDocument object.
#pragma once

#include <pybind11/pybind11.h>

#include "python/document/pdf_document.h"

namespace kordune::python::document_members {

namespace py = pybind11;

// Every member takes this first, so that an object without a value fails before anything else.
inline PyPDFDocument& document(py::handle self) { return value_of<PyPDFDocument>(self); }

PyPDFDocument open_from_data(py::handle data, py::handle password, py::handle caching);
PyPDFDocument open_from_path(py::handle path, py::handle password, py::handle caching);

py::object getobj(py::handle self, py::handle objid);
py::list info(py::handle self);
py::dict catalog(py::handle self);
py::list xrefs(py::handle self);
py::list xref_objids(const PyPDFDocument& self);
py::list xref_fallbacks(const PyPDFDocument& self);

py::object get_page(py::handle self, py::handle index);
py::list get_pages(py::handle self);
py::int_ page_count(const PyPDFDocument& self);
py::list get_page_labels(const PyPDFDocument& self);
py::list page_mediaboxes(const PyPDFDocument& self);

}  // namespace kordune::python::document_members
