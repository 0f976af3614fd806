// Affine-matrix arithmetic shared by the interpreter, the layout devices and the Python helpers.
// Products use fused multiply-adds in one fixed arrangement so results are bit-for-bit the same
// on every machine.
#pragma once

namespace kordune {

// The affine map x' = a·x + c·y + e, y' = b·x + d·y + f.
struct Matrix {
  double a = 1.0;
  double b = 0.0;
  double c = 0.0;
  double d = 1.0;
  double e = 0.0;
  double f = 0.0;

  static constexpr Matrix identity() { return Matrix{1.0, 0.0, 0.0, 1.0, 0.0, 0.0}; }
  friend constexpr bool operator==(const Matrix&, const Matrix&) = default;
};

inline constexpr Matrix kMatrixIdentity = Matrix::identity();

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend constexpr bool operator==(const Point&, const Point&) = default;
};

// A box (x0, y0, x1, y1) in user space, y upwards.
struct Rect {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The matrix that applies m1 first and then m0.
Matrix mult_matrix(const Matrix& m1, const Matrix& m0);
// m with its translation moved by v expressed in m's own coordinates.
Matrix translate_matrix(const Matrix& m, Point v);
Point apply_matrix_pt(const Matrix& m, Point p);
// The bounding box of the four transformed corners; a NaN coordinate loses to a number.
Rect apply_matrix_rect(const Matrix& m, const Rect& r);

}  // namespace kordune
