/*
 * Turns device callbacks into calls on one analyzer_, which gathers a page's records between
 * begin_page and end_page. Paths go through path_ops_ first, because the analyzer takes operations
 * rather than segments. What end_page yields lands in result_, and get_result lends it out, so
 * there is something to lend only after a page has ended.
 */
#include "core/converter/base/pdf_page_aggregator.h"

#include <utility>

#include "core/converter/base/text_rendering.h"

namespace kordune {
PDFPageAggregator PDFPageAggregator::new_with_imagewriter(
    std::optional<LAParams> laparams, std::int32_t pageno, ArenaContext arena,
    std::shared_ptr<ImageWriter> image_writer, const PDFDocument* doc) {
  return PDFPageAggregator(std::move(laparams), pageno, arena, std::move(image_writer), doc);
}

void PDFPageAggregator::begin_page(std::uint32_t, const Rect& mediabox, const Matrix& ctm) {
  analyzer_.begin_page(mediabox, ctm);
}

void PDFPageAggregator::end_page(std::uint32_t) {
  // A call that yields no page leaves the earlier result in place instead of clearing it.
  if (std::optional<LTPage> page = analyzer_.end_page()) result_ = std::move(page);
}

void PDFPageAggregator::end_figure(std::string_view) { analyzer_.end_figure(); }

void PDFPageAggregator::paint_path(const PDFGraphicState& gs, bool stroke, bool fill,
                                   bool evenodd, std::span<const PathSegment> path) {
  path_segments_to_path_ops(path, path_ops_);
  analyzer_.paint_path(gs, stroke, fill, evenodd, path_ops_);
}

void PDFPageAggregator::render_string(PDFTextState& textstate,
                                      std::span<const PDFTextSeqItem> seq, const PDFColorSpace&,
                                      const PDFGraphicState& gs) {
  render_text_sequence(analyzer_, textstate, seq, gs);
}

Result<LTPage*> PDFPageAggregator::get_result() {
  // The error check comes first, so a page already stored is withheld once the device has failed.
  if (Result<void> s = status(); !s) return fail(std::move(s).error());
  if (!result_) return fail(PdfError::invalid_argument("No result available"));
  return &*result_;
}

Result<const LTPage*> PDFPageAggregator::get_result() const {
  if (Result<void> s = status(); !s) return fail(std::move(s).error());
  if (!result_) return fail(PdfError::invalid_argument("No result available"));
  return &*result_;
}

}  // namespace kordune
