// PDFFont: the interface through which devices read a font, and CharDisp, the displacement of
// one glyph.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace kordune {

// CID to width in glyph units (absent values only come from callers that pass them).
using WidthMap = std::unordered_map<std::uint32_t, std::optional<double>>;

struct CharDisp {
  // The horizontal advance, text-space units.
  struct Horizontal {
    double advance = 0;
    friend bool operator==(const Horizontal&, const Horizontal&) = default;
  };
  // The position vector's x (absent when the font gives none) and y, glyph units.
  struct Vertical {
    std::optional<double> vx;
    double vy = 0;
    friend bool operator==(const Vertical&, const Vertical&) = default;
  };
  std::variant<Horizontal, Vertical> value;
  friend bool operator==(const CharDisp&, const CharDisp&) = default;
};

class PDFFont {
 public:
  virtual ~PDFFont() = default;

  // The Unicode text of a CID, or none.
  virtual std::optional<std::string> to_unichr(std::uint32_t cid) const = 0;
  // The advance of a CID in text-space units (glyph units scaled by hscale).
  virtual double char_width(std::uint32_t cid) const = 0;
  // The width of CIDs without one of their own, glyph units.
  virtual double default_width() const = 0;
  virtual const WidthMap& widths() const = 0;
  virtual std::optional<std::string> fontname() const = 0;
  // The factor from glyph units to text-space units.
  virtual double hscale() const { return 0.001; }
  virtual bool is_vertical() const = 0;
  virtual CharDisp char_disp(std::uint32_t cid) const = 0;
  // Text-space units, negative below the baseline.
  virtual double get_descent() const = 0;
};

}  // namespace kordune
