#include "core/api/extract_images.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "core/api/background_release.h"
#include "core/api/call_scope.h"
#include "core/api/page_processing.h"
#include "core/api/pipeline_worker.h"
#include "core/arena/page_arena.h"
#include "core/converter/base/pdf_page_aggregator.h"
#include "core/document/pdf_document.h"
#include "core/image/image_writer.h"
#include "core/interp/resource_manager.h"
#include "core/utils/stop_flag.h"

namespace kordune {

namespace {

// One page laid out with the call's arena, resource manager and image writer. An exception
// (no memory, a library fault) becomes the page's error, as on the drivers' worker threads.
Result<LTPage> run_image_page_job(PageArena& arena, const SelectedPage& selected,
                                  const LAParams& laparams, PDFResourceManager& rsrcmgr,
                                  const std::shared_ptr<ImageWriter>& writer,
                                  const PDFDocument& doc) {
  try {
    arena.reset();
    // Page numbers are signed 32-bit; indices past that range wrap as a cast does.
    PDFPageAggregator device = PDFPageAggregator::new_with_imagewriter(
        laparams, static_cast<std::int32_t>(selected.index + 1), arena.context(), writer, &doc);
    return process_page(selected.page, device, rsrcmgr, &doc);
  } catch (const std::exception& error) {
    return fail(detail::page_job_exception_error(&error));
  } catch (...) {
    return fail(detail::page_job_exception_error(nullptr));
  }
}

}  // namespace

Result<std::vector<LTPage>> extract_pages_with_images_with_document(
    const std::shared_ptr<const PDFDocument>& doc, const ExtractOptions& options,
    const std::filesystem::path& output_dir) {
  KD_TRY_VOID(require_readable_pages(*doc, options));
  return extract_pages_with_images_from_pages(*doc, SelectedPageIterator(*doc, options), options,
                                              output_dir);
}

Result<std::vector<LTPage>> extract_pages_with_images_from_pages(
    const PDFDocument& doc, SelectedPageIterator pages, const ExtractOptions& options,
    const std::filesystem::path& output_dir) {
  // One writer, shared with each page's device in turn: its numbering runs across the call.
  auto writer = std::make_shared<ImageWriter>(KD_TRY(ImageWriter::create(output_dir)));
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(options.caching);
  const LAParams laparams = effective_laparams(options);
  PageArena arena;
  // A call told to stop ends the page it is on early.
  StopFlagScope stop_flag(current_call_stop_flag());

  std::vector<LTPage> result;
  while (std::optional<Result<SelectedPage>> item = pages.next()) {
    // The pages run on this thread: a call told to stop (the process exits) takes no more.
    if (current_call_cancelled()) {
      release_in_background(std::move(result));
      return fail(PdfError::decode_error("the call was stopped"));
    }
    if (!*item) return fail(std::move(*item).error());
    LTPage page = KD_TRY(run_image_page_job(arena, **item, laparams, rsrcmgr, writer, doc));
    result.push_back(std::move(page));
  }
  return result;
}

}  // namespace kordune
