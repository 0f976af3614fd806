/*
 * Checks a table request up front, then hands a per-page job to an ordered stream. The job turns a
 * stream position into a page index, builds that page, caches it in the document and runs the
 * table finder on it with the page's own geometry. Workers share one read-only block of inputs
 * through the job's captured pointer.
 */
#include "core/api/table_stream.h"

#include <utility>

#include "core/api/thread_count.h"
#include "core/document/page_index.h"
#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"

namespace kordune {

namespace {

// What every worker of one stream reads; shared with the producer thread, which keeps it
// alive until the last worker has ended.
struct TableStreamShared {
  std::shared_ptr<const PDFDocument> doc;
  std::vector<std::size_t> work_order;
  table::TableSettings settings;
  std::vector<table::PageGeometry> geometries;  // by page index
  LAParams laparams;
  bool caching;
};

}  // namespace

Result<TableStream> extract_tables_stream_from_doc_with_geometries(
    std::shared_ptr<const PDFDocument> doc, const ExtractOptions& options,
    table::TableSettings settings, std::vector<table::PageGeometry> geometries) {
  return extract_tables_stream_from_doc_with_geometries(
      std::move(doc), options, std::move(settings), std::move(geometries),
      default_thread_count());
}

Result<TableStream> extract_tables_stream_from_doc_with_geometries(
    std::shared_ptr<const PDFDocument> doc, const ExtractOptions& options,
    table::TableSettings settings, std::vector<table::PageGeometry> geometries,
    std::size_t threads) {
  // Dereferences `doc` before any check, so it must not be null; the count is taken while `doc` is
  // still held here, before it moves into the shared block.
  const std::size_t page_count = doc->page_index().len();
  // A page list read from a mapped file that shrank meanwhile is not the file's.
  KD_TRY_VOID(doc->check_file_unchanged());
  KD_TRY_VOID(require_readable_pages(*doc, options));
  // The job later indexes the geometries by page index without a bounds check, so the count has to
  // match first.
  if (geometries.size() != page_count) {
    return fail(geometry_count_mismatch(page_count, geometries.size()));
  }
  std::vector<std::size_t> order = build_page_order(*doc, options);
  // `order` is copied here because the stream takes the original below; both must list the same
  // pages in the same order.
  auto shared = std::make_shared<const TableStreamShared>(
      TableStreamShared{std::move(doc), order, std::move(settings), std::move(geometries),
                        effective_laparams(options), options.caching});
  PositionJob<PageTables> job = [shared](PageArena& arena,
                                         std::size_t position) -> Result<PageTables> {
    // With an order of {4, 7}, position 1 gives page index 7 and so geometries[7], not
    // geometries[1].
    const std::size_t page_index = shared->work_order[position];
    PDFPage built = KD_TRY(PDFPage::get_page_by_index(*shared->doc, page_index));
    auto page = std::make_shared<const PDFPage>(std::move(built));
    shared->doc->cache_page(page_index, page);
    return run_table_page_job(arena, *page, page_index, shared->geometries[page_index],
                              shared->settings, shared->laparams, shared->caching,
                              shared->doc.get(), /*probe=*/true);
  };
  return start_ordered_stream<PageTables>(std::move(order), threads, std::move(job));
}

}  // namespace kordune
