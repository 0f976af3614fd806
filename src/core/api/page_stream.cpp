/*
 * Turns a document and its options into a running page stream. The calling thread settles the
 * layout parameters and page order and checks the document first, so those failures come back
 * before a worker starts. Each worker then builds and lays out the page at the position it took.
 */
#include "core/api/page_stream.h"

#include <utility>
#include <vector>

#include "core/api/page_processing.h"
#include "core/api/thread_count.h"
#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"

namespace kordune {

Result<PageStream> extract_pages_stream_from_doc(std::shared_ptr<const PDFDocument> doc,
                                                 const ExtractOptions& options) {
  return extract_pages_stream_from_doc(std::move(doc), options, default_thread_count());
}

Result<PageStream> extract_pages_stream_from_doc(std::shared_ptr<const PDFDocument> doc,
                                                 const ExtractOptions& options,
                                                 std::size_t threads) {
  const LAParams laparams = effective_laparams(options);
  std::vector<std::size_t> order = build_page_order(*doc, options);
  // A page list read from a mapped file that shrank meanwhile is not the file's.
  KD_TRY_VOID(doc->check_file_unchanged());
  KD_TRY_VOID(require_readable_pages(*doc, options));
  // The job needs its own copy of the order, since the original is moved into the stream below;
  // the workers share this one read-only.
  auto work_order = std::make_shared<const std::vector<std::size_t>>(order);
  const bool caching = options.caching;
  PositionJob<LTPage> job = [doc = std::move(doc), work_order, laparams, caching](
                                PageArena& arena, std::size_t position) -> Result<LTPage> {
    // Positions count selected pages, not document pages: with an order of 4, 7, position 1 is
    // page index 7.
    const std::size_t page_index = (*work_order)[position];
    PDFPage built = KD_TRY(PDFPage::get_page_by_index(*doc, page_index));
    auto page = std::make_shared<const PDFPage>(std::move(built));
    doc->cache_page(page_index, page);
    return run_page_job(arena, *page, page_index, laparams, caching, doc.get());
  };
  return start_ordered_stream<LTPage>(std::move(order), threads, std::move(job));
}

}  // namespace kordune
