// PDFPageAggregator: the layout device of the layout road. It records a page through
// PDFLayoutAnalyzer and, at the end of the page, materialises the records into an LTPage,
// analyses it when layout parameters were given, and keeps it as its result.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/arena/page_arena.h"
#include "core/image/image_writer.h"
#include "core/converter/base/pdf_layout_analyzer.h"
#include "core/interp/pdf_device.h"
#include "core/layout/la_params.h"
#include "core/layout/types/item.h"
#include "core/result.h"

namespace kordune {

class PDFPageAggregator : public PDFDevice {
 public:
  // `pageno` is the pageid of the next page produced (the drivers pass the page's 0-based
  // index plus 1). The arena is borrowed for the device's life.
  PDFPageAggregator(std::optional<LAParams> laparams, std::int32_t pageno, ArenaContext arena,
                    std::shared_ptr<ImageWriter> image_writer = nullptr,
                    const PDFDocument* doc = nullptr)
      : analyzer_(std::move(laparams), pageno, arena, std::move(image_writer), doc) {}
  // Also hands every image met inside a figure to `image_writer` (may be null), with the
  // colour spaces given by reference resolved through `doc` (may be null; borrowed for the
  // device's life).
  static PDFPageAggregator new_with_imagewriter(std::optional<LAParams> laparams,
                                                std::int32_t pageno, ArenaContext arena,
                                                std::shared_ptr<ImageWriter> image_writer,
                                                const PDFDocument* doc = nullptr);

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
  void begin_tag(const PSLiteral& tag, const PDFStackValue::Dict* props) {
    analyzer_.begin_tag(tag, props);
  }
  void end_tag() { analyzer_.end_tag(); }

  // The page of the last end_page, borrowed from the device (a caller may move it out). Fails
  // with the first error the device met, if any (status()), else with "No result available"
  // when no page was produced.
  Result<LTPage*> get_result();
  Result<const LTPage*> get_result() const;

  // The first error the device met; the page job reports it after the page.
  Result<void> status() const { return analyzer_.status(); }
  PDFLayoutAnalyzer& analyzer() { return analyzer_; }

 private:
  PDFLayoutAnalyzer analyzer_;
  std::optional<LTPage> result_;
  std::vector<PathOp> path_ops_;  // reused by paint_path
};

}  // namespace kordune
