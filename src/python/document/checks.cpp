#include "python/document/checks.h"

#include <string>

#include "core/document/page_index.h"
#include "python/values/args.h"
#include "python/values/errors.h"

namespace kordune::python {

void require_catalog(const PDFDocument& doc, const char* prefix) {
  // The page index is built only for a document without catalog (any call needs it anyway).
  if (doc.catalog().empty() && doc.page_index().len() == 0) {
    const std::size_t found = doc.scanned_object_count();
    std::string data_state = doc.xref_data_unusable() ? "is unusable" : "names none";
    if (const auto& root = doc.unreadable_root()) {
      data_state = "names /Root " + std::to_string(root->ref.objid) + " " +
                   std::to_string(root->ref.genno) + " R, which cannot be read: " + root->cause;
    }
    raise_value(std::string(prefix) + "no document catalog found (the cross-reference data " +
                data_state + "; scanning the file found " + std::to_string(found) +
                (found == 1 ? " object" : " objects") + ", no catalog among them)");
  }
}

void require_file_unchanged(const PDFDocument& doc, const char* prefix) {
  if (Result<void> unchanged = doc.check_file_unchanged(); !unchanged) {
    raise_pdf_error(prefix, unchanged.error());
  }
}

}  // namespace kordune::python
