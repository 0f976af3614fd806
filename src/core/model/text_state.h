// PDFTextState: the text state of the page interpreter (font, spacing, matrices).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/model/shared_value.h"
#include "core/utils/geometry.h"

namespace kordune {

class PDFCIDFont;  // the font object of the font folder, shared between states

struct PDFTextState {
  // A new state: no font, size and spacings 0, scaling 100, render mode 0, the identity text
  // matrix and a zero line position.
  PDFTextState() { reset(); }

  // Starts a text object: the text matrix becomes the identity and the line position (0, 0).
  void reset() {
    matrix = Matrix::identity();
    linematrix = Point{0.0, 0.0};
  }

  // The font and the font name are shared (their counts rise), all numbers are copied.
  PDFTextState copy() const { return *this; }

  // Shared with the interpreter's font map and with copies of this state.
  std::shared_ptr<const PDFCIDFont> font;
  std::optional<SharedValue<std::string>> fontname;
  double fontsize = 0.0;
  double charspace = 0.0;
  double wordspace = 0.0;
  double scaling = 100.0;
  // The "TL" operand with its sign changed.
  double leading = 0.0;
  std::int32_t render = 0;
  double rise = 0.0;
  Matrix matrix;
  // The position reached within the current line.
  Point linematrix;
};

}  // namespace kordune
