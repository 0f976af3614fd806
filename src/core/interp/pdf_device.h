// PDFDevice: what the page interpreter reports about a page: its start and end, the current
// transformation matrix, painted paths, text strings, images, figures and marked-content tags.
//
// The interpreter is a template over its device and calls these operations directly, so there
// is no table of functions at run time. Every operation here does nothing; a device derives from
// PDFDevice and declares only the operations it reacts to, with the same parameters, hiding the
// no-op of the same name. Arguments are borrowed for the call: a device that keeps something
// copies it.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/interp/path_segment.h"
#include "core/interp/stack_value.h"
#include "core/interp/text_seq_item.h"
#include "core/model/color_space.h"
#include "core/model/graphic_state.h"
#include "core/model/object.h"
#include "core/model/text_state.h"
#include "core/parser/token.h"
#include "core/utils/geometry.h"

namespace kordune {

// A figure's box as devices read it: the lower-left corner and the size, before the figure's
// matrix and the current matrix are applied.
struct FigureBox {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const FigureBox&, const FigureBox&) = default;
};

class PDFDevice {
 public:
  // The interpreter's current transformation matrix changed (it is sent after every change).
  void set_ctm(const Matrix& /*ctm*/) {}
  // The media box as the page holds it (neither rotated nor scaled) and the page matrix.
  void begin_page(std::uint32_t /*pageid*/, const Rect& /*mediabox*/, const Matrix& /*ctm*/) {}
  void end_page(std::uint32_t /*pageid*/) {}
  void begin_figure(std::string_view /*name*/, const FigureBox& /*box*/, const Matrix& /*matrix*/) {
  }
  void end_figure(std::string_view /*name*/) {}
  // The path in untransformed user-space coordinates; it may be empty.
  void paint_path(const PDFGraphicState& /*graphicstate*/, bool /*stroke*/, bool /*fill*/,
                  bool /*evenodd*/, std::span<const PathSegment> /*path*/) {}
  void render_image(std::string_view /*name*/, const PDFStream& /*stream*/) {}
  // The device may update the text state (it advances `linematrix`).
  void render_string(PDFTextState& /*textstate*/, std::span<const PDFTextSeqItem> /*seq*/,
                     const PDFColorSpace& /*ncs*/, const PDFGraphicState& /*graphicstate*/) {}
  // `props` is null when no properties are given.
  void begin_tag(const PSLiteral& /*tag*/, const PDFStackValue::Dict* /*props*/) {}
  void end_tag() {}
  void do_tag(const PSLiteral& /*tag*/, const PDFStackValue::Dict* /*props*/) {}
};

template <class D>
concept PdfDeviceType = std::derived_from<D, PDFDevice>;

}  // namespace kordune
