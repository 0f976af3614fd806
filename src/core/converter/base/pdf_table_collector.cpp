/*
 * Forwards page, figure, path and text calls to analyzer_ and, at end_page, takes the arena
 * records as they are, without building layout objects. Paths are first converted into path_ops_,
 * a buffer the next path overwrites.
 */
#include "core/converter/base/pdf_table_collector.h"

#include "core/converter/base/text_rendering.h"

namespace kordune {

void PDFTableCollector::begin_page(std::uint32_t, const Rect& mediabox, const Matrix& ctm) {
  analyzer_.begin_page(mediabox, ctm);
}

void PDFTableCollector::end_page(std::uint32_t) {
  // When nothing comes back, a page not yet taken stays in result_.
  if (std::optional<ArenaPage> page = analyzer_.end_page_arena()) result_ = *page;
}

void PDFTableCollector::end_figure(std::string_view) { analyzer_.end_figure(); }

void PDFTableCollector::paint_path(const PDFGraphicState& gs, bool stroke, bool fill,
                                   bool evenodd, std::span<const PathSegment> path) {
  path_segments_to_path_ops(path, path_ops_);
  analyzer_.paint_path(gs, stroke, fill, evenodd, path_ops_);
}

void PDFTableCollector::render_string(PDFTextState& textstate,
                                      std::span<const PDFTextSeqItem> seq, const PDFColorSpace&,
                                      const PDFGraphicState& gs) {
  render_text_sequence(analyzer_, textstate, seq, gs);
}

}  // namespace kordune
