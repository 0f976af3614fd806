/*
 * Picks one of four fixed rotate-and-shift matrices by the page's rotation, then multiplies a
 * uniform scale on after it.
 */
#include "core/interp/page_matrix.h"

#include "core/document/pdf_page.h"

namespace kordune {

Matrix page_matrix(const Rect& box, std::int64_t rotate, double user_unit) {
  Matrix m;
  switch (rotate) {
    case 90:
      // With the box 0 0 612 792, (612, 0) lands on (0, 0) and (0, 792) on (792, 612).
      m = Matrix{0.0, -1.0, 1.0, 0.0, -box.y0, box.x1};
      break;
    case 180:
      m = Matrix{-1.0, 0.0, 0.0, -1.0, box.x1, box.y1};
      break;
    case 270:
      m = Matrix{0.0, 1.0, -1.0, 0.0, box.y1, -box.x0};
      break;
    default:
      m = Matrix{1.0, 0.0, 0.0, 1.0, -box.x0, -box.y0};
      break;
  }
  if (user_unit != 1.0) {
    m = mult_matrix(m, Matrix{user_unit, 0.0, 0.0, user_unit, 0.0, 0.0});
  }
  return m;
}

Rect page_mediabox(const PDFPage& page) { return page.mediabox.value_or(kDefaultMediaBox); }

}  // namespace kordune
