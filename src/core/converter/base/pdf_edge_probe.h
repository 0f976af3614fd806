// PDFEdgeProbe: records nothing; notes whether any painted path of the page holds a straight or
// curved segment, which the table road weighs to decide whether to look for tables at all.
#pragma once

#include <optional>
#include <span>

#include "core/interp/pdf_device.h"

namespace kordune {

class PDFEdgeProbe : public PDFDevice {
 public:
  PDFEdgeProbe() = default;

  void set_ctm(const Matrix& matrix) { ctm = matrix; }
  // Sets has_edges at the first line or curve segment; moves and closes alone do not count.
  void paint_path(const PDFGraphicState& gs, bool stroke, bool fill, bool evenodd,
                  std::span<const PathSegment> path);

  bool has_edges = false;
  std::optional<Matrix> ctm;  // the last matrix set; absent before any
};

}  // namespace kordune
