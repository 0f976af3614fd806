// Text rendering into characters: a text-showing sequence becomes one character record per
// code, placed by the text matrix, the current matrix and the running text position, which is
// written back into the text state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/converter/base/pdf_layout_analyzer.h"
#include "core/interp/text_seq_item.h"
#include "core/model/graphic_state.h"
#include "core/model/text_state.h"
#include "core/utils/geometry.h"

namespace kordune {

// Records the characters of `seq` in the device's current container (none in the invisible
// rendering modes 3 and 7, which still advance the position) and sets `textstate.linematrix`
// to the position reached. The text matrix is never changed.
void render_text_sequence(PDFLayoutAnalyzer& device, PDFTextState& textstate,
                          std::span<const PDFTextSeqItem> seq, const PDFGraphicState& gs);

// The arguments of the rule for text shown without a font.
struct FallbackCharRender {
  Matrix char_matrix;  // the glyph matrix
  double fontsize = 0.0;
  double scaling = 1.0;  // horizontal scaling as a factor
  double rise = 0.0;
  std::uint32_t cid = 0;
  std::optional<std::string_view> fallback_fontname;  // the name given to the font operator
};

// Records one code shown without a font (fixed metrics: an advance of 0.6 em) and returns its
// advance.
double render_char_without_font(PDFLayoutAnalyzer& device, const PDFGraphicState& gs,
                                const FallbackCharRender& args);

}  // namespace kordune
