// The table drivers: the tables of every selected page of a document, on worker threads, each
// page read within its caller-given geometry; and the tables of one page by index.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/api/extract_options.h"
#include "core/api/table_page_job.h"
#include "core/layout/table/table_settings.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

// One table list per selected page, in page order. `geometries` holds one geometry per
// selected page, in page order (DecodeError "geometry count mismatch: expected {selected},
// got {given}" otherwise, before any page is read). Each page is probed first and skipped as
// the settings' probe policy says. When pages fail, the error of the earliest failing page in
// page order fails the call. Runs on default_thread_count() workers, which have ended when the
// call returns; the result is the same for any number of workers.
Result<std::vector<PageTables>> extract_tables_with_document_geometries(
    const std::shared_ptr<const PDFDocument>& doc, const ExtractOptions& options,
    const table::TableSettings& settings, const std::vector<table::PageGeometry>& geometries);
// As above with `threads` workers instead.
Result<std::vector<PageTables>> extract_tables_with_document_geometries(
    const std::shared_ptr<const PDFDocument>& doc, const ExtractOptions& options,
    const table::TableSettings& settings, const std::vector<table::PageGeometry>& geometries,
    std::size_t threads);

// The tables of the page at `page_index` (InvalidArgument "page index out of range" past the
// last page), always analysed: no probe. Only `caching` and `laparams` of the options count.
// Runs on the calling thread.
Result<PageTables> extract_tables_for_page_indexed(const PDFDocument& doc, std::size_t page_index,
                                                   const table::PageGeometry& geometry,
                                                   const ExtractOptions& options,
                                                   const table::TableSettings& settings);

}  // namespace kordune
