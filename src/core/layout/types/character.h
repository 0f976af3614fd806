// The characters of a layout: LTChar (one glyph as drawn), LTCharBuilder (assembles one) and
// LTAnno (a virtual character the analysis inserts: a word space or a line end).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/layout/types/color_components.h"
#include "core/layout/types/component.h"
#include "core/utils/geometry.h"

namespace kordune {

class LTChar : public Positioned<LTChar> {
 public:
  LTComponent component;
  std::string text;      // the text the glyph stands for
  std::string fontname;
  double size = 0.0;     // the box height, or its width for a vertical font
  bool upright = true;
  double adv = 0.0;      // the advance in text space
  Matrix matrix;         // the glyph matrix it was drawn with
  std::optional<std::int32_t> mcid;
  std::optional<std::string> tag;
  std::optional<std::string> ncs;  // non-stroking colour-space name
  std::optional<std::string> scs;  // stroking colour-space name
  std::optional<ColorComponents> non_stroking_color;
  std::optional<ColorComponents> stroking_color;

  // Every field as given; ncs and scs absent (set_ncs, set_scs set them afterwards).
  static LTChar with_colors_matrix(const PlaneBox& bbox, std::string text, std::string fontname,
                                   double size, bool upright, double adv, const Matrix& matrix,
                                   std::optional<std::int32_t> mcid, std::optional<std::string> tag,
                                   std::optional<ColorComponents> non_stroking_color,
                                   std::optional<ColorComponents> stroking_color);

  const std::string& get_text() const { return text; }
  void set_ncs(std::optional<std::string> name) { ncs = std::move(name); }
  void set_scs(std::optional<std::string> name) { scs = std::move(name); }
  const LTComponent& box() const { return component; }

 private:
  LTChar() = default;
  friend class LTCharBuilder;
};

// The fields of an LTChar with the box as its first field; build() moves them into an LTChar.
class LTCharBuilder {
 public:
  PlaneBox bbox;
  std::string text;
  std::string fontname;
  double size = 0.0;
  bool upright = true;
  double adv = 0.0;
  Matrix matrix;
  std::optional<std::int32_t> mcid;
  std::optional<std::string> tag;
  std::optional<std::string> ncs;
  std::optional<std::string> scs;
  std::optional<ColorComponents> non_stroking_color;
  std::optional<ColorComponents> stroking_color;

  // upright true, adv 0, the identity matrix, everything optional absent.
  LTCharBuilder(const PlaneBox& bbox, std::string text, std::string fontname, double size);

  LTChar build() &&;
};

class LTAnno {
 public:
  std::string text;

  explicit LTAnno(std::string text) : text(std::move(text)) {}
  const std::string& get_text() const { return text; }

  friend bool operator==(const LTAnno&, const LTAnno&) = default;
};

}  // namespace kordune
