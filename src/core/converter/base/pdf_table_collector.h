// PDFTableCollector: the layout device of the table road. It records a page through
// PDFLayoutAnalyzer and keeps the records themselves (an ArenaPage) for the table finder; it
// neither materialises nor analyses, and does not track marked content.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/arena/arena_records.h"
#include "core/arena/page_arena.h"
#include "core/converter/base/pdf_layout_analyzer.h"
#include "core/interp/pdf_device.h"
#include "core/layout/la_params.h"
#include "core/result.h"

namespace kordune {

class PDFTableCollector : public PDFDevice {
 public:
  // As PDFPageAggregator's; `laparams` are kept but nothing reads them here.
  PDFTableCollector(std::optional<LAParams> laparams, std::int32_t pageno, ArenaContext arena)
      : analyzer_(std::move(laparams), pageno, arena) {}

  void set_ctm(const Matrix& ctm) { analyzer_.set_ctm(ctm); }
  void begin_page(std::uint32_t pageid, const Rect& mediabox, const Matrix& ctm);
  void end_page(std::uint32_t pageid);
  void begin_figure(std::string_view name, const FigureBox& box, const Matrix& matrix) {
    analyzer_.begin_figure(name, box, matrix);
  }
  void end_figure(std::string_view name);
  void paint_path(const PDFGraphicState& gs, bool stroke, bool fill, bool evenodd,
                  std::span<const PathSegment> path);
  void render_image(std::string_view name, const PDFStream& stream) {
    analyzer_.render_image(name, stream);
  }
  void render_string(PDFTextState& textstate, std::span<const PDFTextSeqItem> seq,
                     const PDFColorSpace& ncs, const PDFGraphicState& gs);

  // The records of the last page collected, moved out (none afterwards); nothing when no page
  // was collected. They borrow the arena and are valid until its next reset.
  std::optional<ArenaPage> take_result() { return std::exchange(result_, std::nullopt); }

  // The first error the device met; the page job reports it after the page.
  Result<void> status() const { return analyzer_.status(); }
  PDFLayoutAnalyzer& analyzer() { return analyzer_; }

 private:
  PDFLayoutAnalyzer analyzer_;
  std::optional<ArenaPage> result_;
  std::vector<PathOp> path_ops_;  // reused by paint_path
};

}  // namespace kordune
