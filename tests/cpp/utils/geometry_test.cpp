#include "core/utils/geometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kordune {
namespace {

const double kTiny = std::ldexp(1.0, -30);      // 2^-30
const double kOnePlus = 1.0 + kTiny;            // its square needs 61 bits
const double kSquareTail = std::ldexp(1.0, -60);
const double kEShift = std::ldexp(1.0, -40);

TEST(GeometryTest, MultMatrixComposesFirstThenSecond) {
  const Matrix scale{2, 0, 0, 3, 0, 0};
  const Matrix shift{1, 0, 0, 1, 10, 20};
  // Scale first, then shift: (x, y) -> (2x + 10, 3y + 20).
  EXPECT_EQ(mult_matrix(scale, shift), (Matrix{2, 0, 0, 3, 10, 20}));
  // Shift first, then scale: (x, y) -> (2x + 20, 3y + 60).
  EXPECT_EQ(mult_matrix(shift, scale), (Matrix{2, 0, 0, 3, 20, 60}));
  const Matrix m{1.5, -2, 0.25, 4, -7, 9};
  EXPECT_EQ(mult_matrix(m, kMatrixIdentity), m);
  EXPECT_EQ(mult_matrix(kMatrixIdentity, m), m);
  const Point p{3, -5};
  const Point via_product = apply_matrix_pt(mult_matrix(m, shift), p);
  const Point step = apply_matrix_pt(shift, apply_matrix_pt(m, p));
  EXPECT_EQ(via_product, step);
}

// Each entry is fma(p, q, r·s): p·q is kept exact, r·s is rounded on its own.
TEST(GeometryTest, MultMatrixUsesOneFusedMultiplyAddPerEntry) {
  // m0.a · m1.a = (1 + 2^-30)^2 exactly, then m0.c · m1.b = -1: the 2^-60 tail survives.
  const Matrix fused = mult_matrix(Matrix{kOnePlus, 1, 0, 0, 0, 0}, Matrix{kOnePlus, 0, -1, 0, 0, 0});
  EXPECT_EQ(fused.a, std::ldexp(1.0, -29) + kSquareTail);
  // Here the square is the plain product and is rounded before the -1 is added.
  const Matrix plain = mult_matrix(Matrix{-1, kOnePlus, 0, 0, 0, 0}, Matrix{1, 0, kOnePlus, 0, 0, 0});
  EXPECT_EQ(plain.a, std::ldexp(1.0, -29));
  // e = fma(a0, e1, c0·f1) + e0: the fused part keeps the tail before e0 is added.
  const Matrix moved =
      mult_matrix(Matrix{1, 0, 0, 1, kOnePlus, 1}, Matrix{kOnePlus, 0, -1, 1, kEShift, 0});
  EXPECT_EQ(moved.e, std::ldexp(1.0, -29) + kEShift + kSquareTail);
}

TEST(GeometryTest, ApplyMatrixPtIsFused) {
  const Matrix m{kOnePlus, kOnePlus, -1, -1, 0, 3};
  const Point p = apply_matrix_pt(m, {kOnePlus, 1});
  EXPECT_EQ(p.x, std::ldexp(1.0, -29) + kSquareTail);
  EXPECT_EQ(p.y, std::ldexp(1.0, -29) + kSquareTail + 3);
  EXPECT_EQ(apply_matrix_pt({2, 0, 0, 2, 5, 6}, {1, 1}), (Point{7, 8}));
}

TEST(GeometryTest, TranslateMatrixMovesInOwnCoordinates) {
  const Matrix rotate{0, 1, -1, 0, 10, 20};
  const Matrix moved = translate_matrix(rotate, {3, 4});
  EXPECT_EQ(moved, (Matrix{0, 1, -1, 0, 6, 23}));
  const Point origin = apply_matrix_pt(rotate, {3, 4});
  EXPECT_EQ((Point{moved.e, moved.f}), origin);
  EXPECT_EQ(translate_matrix({kOnePlus, 0, -1, 1, 0, 0}, {kOnePlus, 1}).e,
            std::ldexp(1.0, -29) + kSquareTail);
}

TEST(GeometryTest, ApplyMatrixRect) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Matrix m;
    Rect in;
    Rect out;
  } cases[] = {
      {{0, 1, -1, 0, 0, 0}, {0, 0, 2, 1}, {-1, 0, 0, 2}},
      {{1, 0, 0, 1, 0, 0}, {5, 6, 1, 2}, {1, 2, 5, 6}},
      {{2, 0, 0, -1, 10, 0}, {0, 0, 1, 1}, {10, -1, 12, 0}},
      // A NaN corner loses against the numbers of the other corners.
      {{1, 0, 0, 1, 0, 0}, {nan, 0, 3, 4}, {3, 0, 3, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(apply_matrix_rect(c.m, c.in), c.out);
  }
}

}  // namespace
}  // namespace kordune
