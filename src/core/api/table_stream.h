// TableStream: the tables of a document's selected pages in page order, computed ahead of the
// consumer by a pool of worker threads (an OrderedStream of page table lists).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/api/extract_options.h"
#include "core/api/ordered_stream.h"
#include "core/api/table_page_job.h"
#include "core/layout/table/table_settings.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

using TableStream = OrderedStream<PageTables>;

// Starts a table stream over the pages `build_page_order` selects, on default_thread_count()
// workers. `geometries` holds one geometry per page of the document, indexed by page index,
// whatever the selection (DecodeError "geometry count mismatch: expected {pages}, got {given}"
// otherwise; nothing is started). Each page is probed first and skipped as the settings' probe
// policy says. The stream's threads share `doc`, the settings and the geometries and keep them
// alive until they end. Fails with a DecodeError when its threads cannot be started.
Result<TableStream> extract_tables_stream_from_doc_with_geometries(
    std::shared_ptr<const PDFDocument> doc, const ExtractOptions& options,
    table::TableSettings settings, std::vector<table::PageGeometry> geometries);
// As above with `threads` workers instead.
Result<TableStream> extract_tables_stream_from_doc_with_geometries(
    std::shared_ptr<const PDFDocument> doc, const ExtractOptions& options,
    table::TableSettings settings, std::vector<table::PageGeometry> geometries,
    std::size_t threads);

}  // namespace kordune
