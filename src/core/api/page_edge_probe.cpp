#include "core/api/page_edge_probe.h"

#include "core/converter/base/pdf_edge_probe.h"
#include "core/document/pdf_document.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace kordune {

Result<bool> page_has_edges(const PDFPage& page, const PDFDocument* doc, bool caching) {
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
  PDFEdgeProbe probe;
  Result<void> ran = [&] {
    PDFPageInterpreter<PDFEdgeProbe> interpreter(rsrcmgr, probe);
    return interpreter.process_page(page, doc);
  }();
  // What the probe saw of a mapped file that shrank meanwhile was zeros, not the page.
  if (doc != nullptr) KD_TRY_VOID(doc->check_file_unchanged());
  KD_TRY_VOID(ran);
  return probe.has_edges;
}

}  // namespace kordune
