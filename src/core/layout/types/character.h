// The characters of a layout: LTChar (one glyph as drawn), LTCharBuilder (assembles one) and
// LTAnno (a virtual character the analysis inserts: a word space or a line end).
//
// A page holds its characters by the million, so an LTChar is kept to 128 bytes: its text lives
// inline (CharText), and what it shares with the other characters of its run (font name, tag,
// colour-space names, colours) is one shared, immutable CharStyle, read through accessors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/layout/types/char_style.h"
#include "core/layout/types/char_text.h"
#include "core/layout/types/color_components.h"
#include "core/layout/types/component.h"
#include "core/utils/geometry.h"

namespace kordune {

class LTChar : public Positioned<LTChar> {
 public:
  LTComponent component;
  CharText text;      // the text the glyph stands for
  double size = 0.0;  // the box height, or its width for a vertical font
  double adv = 0.0;   // the advance in text space
  Matrix matrix;      // the glyph matrix it was drawn with

  // Every field as given; ncs and scs absent (set_ncs, set_scs set them afterwards). The
  // character gets a style of its own.
  static LTChar with_colors_matrix(const PlaneBox& bbox, std::string_view text,
                                   std::string fontname, double size, bool upright, double adv,
                                   const Matrix& matrix, std::optional<std::int32_t> mcid,
                                   std::optional<std::string> tag,
                                   std::optional<ColorComponents> non_stroking_color,
                                   std::optional<ColorComponents> stroking_color);
  // Every field as given, the style shared with whoever else holds it (never null).
  static LTChar with_style(const PlaneBox& bbox, std::string_view text, double size,
                           bool upright, double adv, const Matrix& matrix,
                           std::optional<std::int32_t> mcid, CharStyleRef style);

  std::string_view get_text() const { return text; }
  const std::string& fontname() const { return style_->fontname; }
  bool upright() const { return upright_; }
  std::optional<std::int32_t> mcid() const {
    return has_mcid_ ? std::optional<std::int32_t>(mcid_) : std::nullopt;
  }
  const std::optional<std::string>& tag() const { return style_->tag; }
  const std::optional<std::string>& ncs() const { return style_->ncs; }
  const std::optional<std::string>& scs() const { return style_->scs; }
  const std::optional<ColorComponents>& non_stroking_color() const {
    return style_->non_stroking_color;
  }
  const std::optional<ColorComponents>& stroking_color() const { return style_->stroking_color; }
  const CharStyleRef& style() const { return style_; }

  // These replace the character's style by a changed copy; other characters keep theirs.
  void set_ncs(std::optional<std::string> name);
  void set_scs(std::optional<std::string> name);

  const LTComponent& box() const { return component; }

 private:
  LTChar(const PlaneBox& bbox, std::string_view text, double size, bool upright, double adv,
         const Matrix& matrix, std::optional<std::int32_t> mcid, CharStyleRef style)
      : component(bbox),
        text(text),
        size(size),
        adv(adv),
        matrix(matrix),
        style_(style ? std::move(style) : empty_char_style()),
        mcid_(mcid.value_or(0)),
        has_mcid_(mcid.has_value()),
        upright_(upright) {}

  CharStyleRef style_;  // never null
  std::int32_t mcid_ = 0;
  bool has_mcid_ = false;
  bool upright_ = true;  // whether the glyph is drawn upright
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
  CharText text;

  explicit LTAnno(CharText text) : text(std::move(text)) {}
  std::string_view get_text() const { return text; }

  friend bool operator==(const LTAnno&, const LTAnno&) = default;
};

}  // namespace kordune
