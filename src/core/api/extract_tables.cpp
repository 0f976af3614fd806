/*
 * Finds tables page by page, either for a whole selection on worker threads or for one page on the
 * calling thread. Both paths end in run_table_page_job; the first probes each page beforehand, the
 * second does not. The selection is fixed and checked against the geometries before any worker
 * starts, and results are collected by position in it.
 */
#include "core/api/extract_tables.h"

#include <utility>

#include "core/api/ordered_collect.h"
#include "core/api/thread_count.h"
#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"

namespace kordune {

Result<std::vector<PageTables>> extract_tables_with_document_geometries(
    const std::shared_ptr<const PDFDocument>& doc, const ExtractOptions& options,
    const table::TableSettings& settings, const std::vector<table::PageGeometry>& geometries) {
  return extract_tables_with_document_geometries(doc, options, settings, geometries,
                                                 default_thread_count());
}

Result<std::vector<PageTables>> extract_tables_with_document_geometries(
    const std::shared_ptr<const PDFDocument>& doc, const ExtractOptions& options,
    const table::TableSettings& settings, const std::vector<table::PageGeometry>& geometries,
    std::size_t threads) {
  const LAParams laparams = effective_laparams(options);
  std::vector<std::size_t> order = build_page_order(*doc, options);
  // A page list read from a mapped file that shrank meanwhile is not the file's.
  KD_TRY_VOID(doc->check_file_unchanged());
  KD_TRY_VOID(require_readable_pages(*doc, options));
  // Geometries are matched by position in the selection, not by page index: with pages 2 and 5
  // selected, geometries[1] belongs to page 5.
  if (geometries.size() != order.size()) {
    return fail(geometry_count_mismatch(order.size(), geometries.size()));
  }
  const bool caching = options.caching;
  const PDFDocument* document = doc.get();
  // Captures locals by reference and the document as a plain pointer, which holds only because the
  // workers have ended before this function returns. Jobs share these and only read them; the
  // arena is handed in.
  const auto job = [&](PageArena& arena, std::size_t position) -> Result<PageTables> {
    const std::size_t page_index = order[position];
    // The page is built inside the job, so a failure here becomes the result for this position
    // instead of ending the call at once.
    const PDFPage page = KD_TRY(PDFPage::get_page_by_index(*document, page_index));
    return run_table_page_job(arena, page, page_index, geometries[position], settings, laparams,
                              caching, document, /*probe=*/true);
  };
  return collect_in_order<PageTables>(order.size(), threads, job);
}

Result<PageTables> extract_tables_for_page_indexed(const PDFDocument& doc, std::size_t page_index,
                                                   const table::PageGeometry& geometry,
                                                   const ExtractOptions& options,
                                                   const table::TableSettings& settings) {
  const LAParams laparams = effective_laparams(options);
  // Declared before the page and its result, and used for this one page only.
  PageArena arena;
  const PDFPage page = KD_TRY(PDFPage::get_page_by_index(doc, page_index));
  return run_table_page_job(arena, page, page_index, geometry, settings, laparams,
                            options.caching, &doc, /*probe=*/false);
}

}  // namespace kordune
