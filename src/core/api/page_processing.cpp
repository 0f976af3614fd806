#include "core/api/page_processing.h"

#include <cstdint>
#include <utility>

#include "core/document/pdf_document.h"
#include "core/interp/page_interpreter.h"
#include "core/utils/stop_flag.h"

namespace kordune {

namespace {

// Runs `page` through an interpreter over `device`. A page that read a mapped file which shrank
// meanwhile fails with that: what it read there was zeros, not the file. Otherwise the
// interpreter's failures, running out of memory or being told to stop, are the page's: the
// device's partial page must not stand in for it.
template <class Device>
Result<void> interpret_page(const PDFPage& page, Device& device, PDFResourceManager& rsrcmgr,
                            const PDFDocument* doc) {
  Result<void> ran = [&] {
    PDFPageInterpreter<Device> interpreter(rsrcmgr, device);
    return interpreter.process_page(page, doc);
  }();
  if (doc != nullptr) KD_TRY_VOID(doc->check_file_unchanged());
  // The analysis at the end of the page may have been cut short too.
  if (ran && page_stopped()) return fail(page_stopped_error());
  return ran;
}

}  // namespace

Result<LTPage> process_page(const PDFPage& page, PDFPageAggregator& device,
                            PDFResourceManager& rsrcmgr, const PDFDocument* doc) {
  KD_TRY_VOID(interpret_page(page, device, rsrcmgr, doc));
  LTPage* result = KD_TRY(device.get_result());
  // The caller owns the page from here; the device has no further use for it.
  return std::move(*result);
}

Result<ArenaPage> process_page_arena(const PDFPage& page, PDFTableCollector& collector,
                                     PDFResourceManager& rsrcmgr, const PDFDocument* doc) {
  KD_TRY_VOID(interpret_page(page, collector, rsrcmgr, doc));
  KD_TRY_VOID(collector.status());
  std::optional<ArenaPage> records = collector.take_result();
  if (!records) return fail(PdfError::decode_error("table collector produced no result"));
  return std::move(*records);
}

Result<LTPage> run_page_job(PageArena& arena, const PDFPage& page, std::size_t page_index,
                            const LAParams& laparams, bool caching, const PDFDocument* doc,
                            TextGroups text_groups) {
  arena.reset();
  PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(caching);
  // Page numbers are signed 32-bit; indices past that range wrap as a cast does.
  PDFPageAggregator device(laparams, static_cast<std::int32_t>(page_index + 1), arena.context());
  device.analyzer().set_text_groups(text_groups);
  return process_page(page, device, rsrcmgr, doc);
}

}  // namespace kordune
