/*
 * Turns two document conditions into Python exceptions that start with the caller's prefix; a
 * document that passes makes both functions return normally.
 */
#include "python/document/checks.h"

#include <optional>
#include <string>

#include "core/document/missing_catalog.h"
#include "python/values/args.h"
#include "python/values/errors.h"

namespace kordune::python {

void require_catalog(const PDFDocument& doc, const char* prefix) {
  // A value here is the message text, appended to the prefix unchanged.
  if (const std::optional<std::string> missing = missing_catalog(doc)) {
    raise_value(std::string(prefix) + *missing);
  }
}

void require_file_unchanged(const PDFDocument& doc, const char* prefix) {
  if (Result<void> unchanged = doc.check_file_unchanged(); !unchanged) {
    raise_pdf_error(prefix, unchanged.error());
  }
}

}  // namespace kordune::python
