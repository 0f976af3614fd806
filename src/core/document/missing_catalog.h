// Whether opening a document found what whole-document work needs: a catalog, or at least page
// objects found by scanning the file.
#pragma once

#include <optional>
#include <string>

#include "core/document/pdf_document.h"

namespace kordune {

// "no document catalog found (<cause>)" when opening found no catalog by any means and no page
// object either, so that callers refuse such a document rather than report an empty one; the
// cause says whether the cross-reference data was unusable and how many objects scanning the
// file found. Nothing for a document whose pages can be read.
std::optional<std::string> missing_catalog(const PDFDocument& doc);

}  // namespace kordune
