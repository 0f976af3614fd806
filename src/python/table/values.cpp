/*
 * Checks and unwraps Python arguments into core values, and converts a page's tables back into
 * nested lists. The laparams check runs first, so that laparams_of can assume None or the right
 * type.
 */
#include "python/table/values.h"

#include <string>

#include "python/document/pdf_document.h"
#include "python/layout/la_params.h"
#include "python/values/args.h"
#include "python/values/bound_class.h"
#include "python/values/lossy_text.h"

namespace kordune::python {

PDFDocument::Ptr document_arg(py::handle value, const char* name) {
  const PDFDocument::Ptr* doc = core_document_of(value);
  if (!doc) {
    raise_expected("PDFDocument", value, name);
  }
  return *doc;
}

void check_laparams_arg(py::handle value, const char* name) {
  if (value.is_none()) return;
  if (!py::isinstance<PyLAParams>(value)) {
    raise_expected("LAParams or None", value, name);
  }
  value_of<PyLAParams>(value);  // a half-made object raises here, with the others
}

std::optional<LAParams> laparams_of(py::handle value) {
  if (value.is_none()) return std::nullopt;
  return core_laparams(value_of<PyLAParams>(value));
}

py::list page_tables_to_py(const PageTables& tables) {
  // A list made with a size starts with null slots, so every index must be filled before Python
  // code sees it; the loops below do so at each level.
  py::list out(tables.size());
  for (std::size_t t = 0; t < tables.size(); ++t) {
    const table::TableRows& rows = tables[t];
    py::list py_rows(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      py::list cells(rows[r].size());
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const std::optional<std::string>& cell = rows[r][c];
        // The test is on the optional, not the text: an empty string still goes through
        // text_to_py, and only an absent cell becomes None.
        cells[c] = cell ? py::object(text_to_py(*cell)) : py::object(py::none());
      }
      py_rows[r] = std::move(cells);
    }
    out[t] = std::move(py_rows);
  }
  return out;
}

}  // namespace kordune::python
