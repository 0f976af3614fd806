/*
 * Scans painted paths until the first line or curve segment, whatever the graphic state or the
 * stroke and fill flags say.
 */
#include "core/converter/base/pdf_edge_probe.h"

namespace kordune {

void PDFEdgeProbe::paint_path(const PDFGraphicState&, bool, bool, bool,
                              std::span<const PathSegment> path) {
  if (has_edges) return;
  for (const PathSegment& segment : path) {
    const PathSegment::Kind kind = segment.kind();
    if (kind == PathSegment::Kind::LineTo || kind == PathSegment::Kind::CurveTo) {
      has_edges = true;
      return;
    }
  }
}

}  // namespace kordune
