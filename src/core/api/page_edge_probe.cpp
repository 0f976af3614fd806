#include "core/api/page_edge_probe.h"

#include "core/converter/base/pdf_edge_probe.h"
#include "core/interp/page_interpreter.h"
#include "core/interp/resource_manager.h"

namespace kordune {

Result<bool> page_has_edges(const PDFPage& page, const PDFDocument* doc, bool caching) {
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
  PDFEdgeProbe probe;
  {
    PDFPageInterpreter<PDFEdgeProbe> interpreter(rsrcmgr, probe);
    KD_TRY_VOID(interpreter.process_page(page, doc));
  }
  return probe.has_edges;
}

}  // namespace kordune
