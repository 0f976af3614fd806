// Arguments and results shared by the table functions and the table stream: a PDFDocument and
// an LAParams argument checked in two steps (the type with the other arguments, the values after
// the settings), and tables as nested Python lists.
#pragma once

#include <pybind11/pybind11.h>

#include <optional>

#include "core/api/table_page_job.h"
#include "core/document/pdf_document.h"
#include "core/layout/la_params.h"

namespace kordune::python {

namespace py = pybind11;

// The core document of a PDFDocument argument (shared); TypeError naming the argument for
// anything else.
PDFDocument::Ptr document_arg(py::handle value, const char* name);

// Checks that a `laparams` argument is None or an LAParams object (TypeError naming it).
void check_laparams_arg(py::handle value, const char* name);
// The engine parameters of a checked `laparams` argument: none for None; ValueError "boxes_flow
// should be None, or a number between -1 and +1" for a bad boxes_flow.
std::optional<LAParams> laparams_of(py::handle value);

// A page's tables: a list of tables, each a list of rows, each a list of str or None.
py::list page_tables_to_py(const PageTables& tables);

}  // namespace kordune::python
