// Painted paths and images of a layout: LTCurve (any path), LTLine (a curve of two points),
// LTRect (a curve of four corners) and LTImage (an image placement).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/layout/types/character.h"
#include "core/layout/types/component.h"
#include "core/utils/geometry.h"

namespace kordune {

// One segment of a path as painted: its operator letter and its points.
struct OriginalPathSegment {
  char32_t cmd = 0;
  std::vector<Point> points;
  friend bool operator==(const OriginalPathSegment&, const OriginalPathSegment&) = default;
};
using OriginalPath = std::vector<OriginalPathSegment>;

// A dash array, read like a const std::vector<double>. The numbers are shared immutably: copying
// an array, a style or a curve shares them, so a page's dash costs its length once however many
// paths are painted with it. Equality compares the numbers.
class DashArray {
 public:
  DashArray() = default;
  DashArray(std::vector<double> values);
  DashArray(std::initializer_list<double> values) : DashArray(std::vector<double>(values)) {}
  // Shares `values` (null is the empty array).
  explicit DashArray(std::shared_ptr<const std::vector<double>> values)
      : values_(std::move(values)) {}

  const std::vector<double>& values() const;
  operator const std::vector<double>&() const { return values(); }
  std::size_t size() const { return values().size(); }
  bool empty() const { return values().empty(); }
  auto begin() const { return values().begin(); }
  auto end() const { return values().end(); }
  double operator[](std::size_t i) const { return values()[i]; }
  // Whether `other` holds the very same numbers (not merely equal ones).
  bool shares(const DashArray& other) const { return values_ == other.values_; }

  friend bool operator==(const DashArray& a, const DashArray& b) {
    return a.values() == b.values();
  }

 private:
  std::shared_ptr<const std::vector<double>> values_;
};

// The dash array and the dash phase.
struct DashingStyle {
  DashArray pattern;
  double phase = 0.0;
  friend bool operator==(const DashingStyle&, const DashingStyle&) = default;
};

class LTCurve : public Positioned<LTCurve> {
 public:
  LTComponent component;  // the box of `pts`
  std::vector<Point> pts;
  double linewidth = 0.0;
  bool stroke = false;
  bool fill = false;
  bool evenodd = false;
  std::optional<ColorComponents> stroking_color;
  std::optional<ColorComponents> non_stroking_color;
  std::optional<OriginalPath> original_path;
  std::optional<DashingStyle> dashing_style;
  std::optional<std::int32_t> mcid;
  std::optional<std::string> tag;

  // The box is that of the points (the empty box without points); the optional fields absent.
  LTCurve(double linewidth, std::vector<Point> pts, bool stroke, bool fill, bool evenodd,
          std::optional<ColorComponents> stroking_color,
          std::optional<ColorComponents> non_stroking_color);
  static LTCurve new_with_dashing(double linewidth, std::vector<Point> pts, bool stroke, bool fill,
                                  bool evenodd, std::optional<ColorComponents> stroking_color,
                                  std::optional<ColorComponents> non_stroking_color,
                                  std::optional<OriginalPath> original_path,
                                  std::optional<DashingStyle> dashing_style);

  void set_marked_content(std::optional<std::int32_t> mcid, std::optional<std::string> tag);
  // "x,y,x,y,..." with three decimals each, e.g. "1.000,2.000,3.500,4.000"; "" without points.
  std::string get_pts() const;
  const LTComponent& box() const { return component; }
};

class LTLine : public Positioned<LTLine> {
 public:
  LTCurve curve;  // exactly two points

  LTLine(double linewidth, Point p0, Point p1, bool stroke, bool fill, bool evenodd,
         std::optional<ColorComponents> stroking_color,
         std::optional<ColorComponents> non_stroking_color);
  static LTLine new_with_dashing(double linewidth, Point p0, Point p1, bool stroke, bool fill,
                                 bool evenodd, std::optional<ColorComponents> stroking_color,
                                 std::optional<ColorComponents> non_stroking_color,
                                 std::optional<OriginalPath> original_path,
                                 std::optional<DashingStyle> dashing_style);

  Point p0() const { return curve.pts.size() > 0 ? curve.pts[0] : Point{}; }
  Point p1() const { return curve.pts.size() > 1 ? curve.pts[1] : Point{}; }
  void set_marked_content(std::optional<std::int32_t> mcid, std::optional<std::string> tag) {
    curve.set_marked_content(mcid, std::move(tag));
  }
  const LTComponent& box() const { return curve.component; }

 private:
  explicit LTLine(LTCurve curve) : curve(std::move(curve)) {}
};

class LTRect : public Positioned<LTRect> {
 public:
  LTCurve curve;  // the corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) as given; a sorted box

  LTRect(double linewidth, const PlaneBox& bbox, bool stroke, bool fill, bool evenodd,
         std::optional<ColorComponents> stroking_color,
         std::optional<ColorComponents> non_stroking_color);
  static LTRect new_with_dashing(double linewidth, const PlaneBox& bbox, bool stroke, bool fill,
                                 bool evenodd, std::optional<ColorComponents> stroking_color,
                                 std::optional<ColorComponents> non_stroking_color,
                                 std::optional<OriginalPath> original_path,
                                 std::optional<DashingStyle> dashing_style);

  void set_marked_content(std::optional<std::int32_t> mcid, std::optional<std::string> tag) {
    curve.set_marked_content(mcid, std::move(tag));
  }
  const LTComponent& box() const { return curve.component; }

 private:
  explicit LTRect(LTCurve curve) : curve(std::move(curve)) {}
};

// The width and height of an image in samples, each when known.
using ImageSourceSize = std::pair<std::optional<std::int32_t>, std::optional<std::int32_t>>;

class LTImage : public Positioned<LTImage> {
 public:
  LTComponent component;  // stored as given
  std::string name;
  ImageSourceSize srcsize;
  bool imagemask = false;
  std::int32_t bits = 0;  // bits per component
  std::vector<std::string> colorspace;

  LTImage(std::string name, const PlaneBox& bbox, ImageSourceSize srcsize, bool imagemask,
          std::int32_t bits, std::vector<std::string> colorspace);
  const LTComponent& box() const { return component; }
};

}  // namespace kordune
