// The edge probe of the table road: one cheap pass of a page through a device that records
// nothing and only notes whether any painted path holds a line or curve segment.
#pragma once

#include "core/document/pdf_page.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// Interprets `page` with a PDFEdgeProbe and a resource manager of its own (`caching`); true
// when some painted path held a line or curve segment. Bad content is absorbed: whatever the
// probe saw before the content ended counts. It fails, rather than pass for a page without
// edges, when memory runs out (the interpreter's DecodeError) or when `doc`'s mapped file was
// found shorter than it was (Io). `doc` may be null.
Result<bool> page_has_edges(const PDFPage& page, const PDFDocument* doc, bool caching);

}  // namespace kordune
