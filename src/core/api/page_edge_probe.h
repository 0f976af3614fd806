// The edge probe of the table road: one cheap pass of a page through a device that records
// nothing and only notes whether any painted path holds a line or curve segment.
#pragma once

#include "core/document/pdf_page.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// Interprets `page` with a PDFEdgeProbe and a resource manager of its own (`caching`); true
// when some painted path held a line or curve segment. Bad content is absorbed: whatever the
// probe saw before the content ended counts. The one failure is running out of memory (the
// interpreter's DecodeError), which must not pass for a page without edges. `doc` may be null.
Result<bool> page_has_edges(const PDFPage& page, const PDFDocument* doc, bool caching);

}  // namespace kordune
