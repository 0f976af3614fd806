// PathSegment: one element of a path as the path operators build it. Coordinates are the
// operands in user space, never transformed: devices apply the matrix of their last set_ctm.
#pragma once

#include <variant>

namespace kordune {

class PathSegment {
 public:
  struct MoveTo {
    double x = 0.0, y = 0.0;
    friend bool operator==(const MoveTo&, const MoveTo&) = default;
  };
  struct LineTo {
    double x = 0.0, y = 0.0;
    friend bool operator==(const LineTo&, const LineTo&) = default;
  };
  // Two control points, then the end point.
  struct CurveTo {
    double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, x3 = 0.0, y3 = 0.0;
    friend bool operator==(const CurveTo&, const CurveTo&) = default;
  };
  struct ClosePath {
    friend bool operator==(const ClosePath&, const ClosePath&) = default;
  };
  enum class Kind : unsigned char { MoveTo, LineTo, CurveTo, ClosePath };

  PathSegment(MoveTo s) : value_(s) {}
  PathSegment(LineTo s) : value_(s) {}
  PathSegment(CurveTo s) : value_(s) {}
  PathSegment(ClosePath s) : value_(s) {}

  static PathSegment move_to(double x, double y) { return MoveTo{x, y}; }
  static PathSegment line_to(double x, double y) { return LineTo{x, y}; }
  static PathSegment curve_to(double x1, double y1, double x2, double y2, double x3, double y3) {
    return CurveTo{x1, y1, x2, y2, x3, y3};
  }
  static PathSegment close_path() { return ClosePath{}; }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value_);
  }
  // Calls `f` with the segment's alternative.
  template <class F>
  decltype(auto) visit(F&& f) const {
    return std::visit(static_cast<F&&>(f), value_);
  }

  friend bool operator==(const PathSegment&, const PathSegment&) = default;

 private:
  std::variant<MoveTo, LineTo, CurveTo, ClosePath> value_;
};

}  // namespace kordune
