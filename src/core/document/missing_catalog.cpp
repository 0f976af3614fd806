#include "core/document/missing_catalog.h"

#include "core/document/page_index.h"

namespace kordune {

std::optional<std::string> missing_catalog(const PDFDocument& doc) {
  // The page index is built only for a document without catalog (any call needs it anyway).
  if (!doc.catalog().empty() || doc.page_index().len() != 0) return std::nullopt;
  const std::size_t found = doc.scanned_object_count();
  std::string data_state = doc.xref_data_unusable() ? "is unusable" : "names none";
  if (const auto& root = doc.unreadable_root()) {
    data_state = "names /Root " + std::to_string(root->ref.objid) + " " +
                 std::to_string(root->ref.genno) + " R, which cannot be read: " + root->cause;
  }
  return "no document catalog found (the cross-reference data " + data_state +
         "; scanning the file found " + std::to_string(found) +
         (found == 1 ? " object" : " objects") + ", no catalog among them)";
}

}  // namespace kordune
