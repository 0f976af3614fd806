// The edge probe of the table road: one cheap pass of a page through a device that records
// nothing and only notes whether any painted path holds a line or curve segment.
#pragma once

#include "core/document/pdf_page.h"

namespace kordune {

class PDFDocument;

// Interprets `page` with a PDFEdgeProbe and a resource manager of its own (`caching`); true
// when some painted path held a line or curve segment. Reports no error: whatever the probe saw
// before the content ended or failed counts. `doc` may be null.
bool page_has_edges(const PDFPage& page, const PDFDocument* doc, bool caching);

}  // namespace kordune
