#include "core/utils/geometry.h"

#include <cmath>

// The plain products below must stay separately rounded: the build uses ISO C++ mode, in which
// neither g++ nor clang contracts them into fused multiply-adds of their own.

namespace kordune {

Matrix mult_matrix(const Matrix& m1, const Matrix& m0) {
  return Matrix{
      std::fma(m0.a, m1.a, m0.c * m1.b),
      std::fma(m0.b, m1.a, m0.d * m1.b),
      std::fma(m0.a, m1.c, m0.c * m1.d),
      std::fma(m0.b, m1.c, m0.d * m1.d),
      std::fma(m0.a, m1.e, m0.c * m1.f) + m0.e,
      std::fma(m0.b, m1.e, m0.d * m1.f) + m0.f,
  };
}

Point apply_matrix_pt(const Matrix& m, Point p) {
  return Point{std::fma(m.a, p.x, m.c * p.y) + m.e, std::fma(m.b, p.x, m.d * p.y) + m.f};
}

Matrix translate_matrix(const Matrix& m, Point v) {
  return Matrix{m.a,
                m.b,
                m.c,
                m.d,
                std::fma(v.x, m.a, m.c * v.y) + m.e,
                std::fma(v.x, m.b, m.d * v.y) + m.f};
}

Rect apply_matrix_rect(const Matrix& m, const Rect& r) {
  const Point corners[4] = {
      apply_matrix_pt(m, {r.x0, r.y0}),
      apply_matrix_pt(m, {r.x0, r.y1}),
      apply_matrix_pt(m, {r.x1, r.y0}),
      apply_matrix_pt(m, {r.x1, r.y1}),
  };
  Rect box{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (int i = 1; i < 4; ++i) {
    // fmin/fmax return the other operand when one is NaN.
    box.x0 = std::fmin(box.x0, corners[i].x);
    box.y0 = std::fmin(box.y0, corners[i].y);
    box.x1 = std::fmax(box.x1, corners[i].x);
    box.y1 = std::fmax(box.y1, corners[i].y);
  }
  return box;
}

}  // namespace kordune
