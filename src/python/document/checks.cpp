#include "python/document/checks.h"

#include <string>

#include "core/document/page_index.h"
#include "python/values/args.h"
#include "python/values/errors.h"

namespace kordune::python {

void require_catalog(const PDFDocument& doc, const char* prefix) {
  // The page index is built only for a document without catalog (any call needs it anyway).
  if (doc.catalog().empty() && doc.page_index().len() == 0) {
    raise_value(std::string(prefix) + "no document catalog found");
  }
}

void require_file_unchanged(const PDFDocument& doc, const char* prefix) {
  if (Result<void> unchanged = doc.check_file_unchanged(); !unchanged) {
    raise_pdf_error(prefix, unchanged.error());
  }
}

}  // namespace kordune::python
