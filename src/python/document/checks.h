// Checks made before a document is handed to work that needs all of it.
#pragma once

#include "core/document/pdf_document.h"

namespace kordune::python {

// ValueError "<prefix>no document catalog found (<cause>)" when opening found no catalog by any
// means and no page object either (missing_catalog): the whole-document calls refuse such a
// document rather than report an empty one. Pages found by scanning for page objects are still
// read.
void require_catalog(const PDFDocument& doc, const char* prefix);

// ValueError "<prefix>io error: the file changed while it was read" once a read of the
// document's mapped file found it shorter than when it was mapped: whatever was read since is
// not the file's, so no answer built from it is given.
void require_file_unchanged(const PDFDocument& doc, const char* prefix);

}  // namespace kordune::python
