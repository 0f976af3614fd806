/*
 * Builds characters from separate fields or around an existing style, and changes the colour-space
 * names of finished ones. Both ways of building from separate fields gather the style values into
 * a new CharStyle and go through with_style to the private constructor, which replaces a null
 * style by the empty one. The setters work on a copy because other characters may hold the same
 * style.
 */
#include "core/layout/types/character.h"

#include <utility>

namespace kordune {

// A page holds its characters by the million: one is kept to two cache lines.
static_assert(sizeof(LTChar) <= 128);

LTChar LTChar::with_colors_matrix(const PlaneBox& bbox, std::string_view text,
                                  std::string fontname, double size, bool upright, double adv,
                                  const Matrix& matrix, std::optional<std::int32_t> mcid,
                                  std::optional<std::string> tag,
                                  std::optional<ColorComponents> non_stroking_color,
                                  std::optional<ColorComponents> stroking_color) {
  CharStyle style;
  style.fontname = std::move(fontname);
  style.tag = std::move(tag);
  style.non_stroking_color = std::move(non_stroking_color);
  style.stroking_color = std::move(stroking_color);
  return with_style(bbox, text, size, upright, adv, matrix, mcid,
                    make_char_style(std::move(style)));
}

LTChar LTChar::with_style(const PlaneBox& bbox, std::string_view text, double size, bool upright,
                          double adv, const Matrix& matrix, std::optional<std::int32_t> mcid,
                          CharStyleRef style) {
  return LTChar(bbox, text, size, upright, adv, matrix, mcid, std::move(style));
}

void LTChar::set_ncs(std::optional<std::string> name) {
  // Copying takes the values but not the reference count, which intrusive_ref_counter starts
  // afresh in the copy.
  CharStyle changed = *style_;
  changed.ncs = std::move(name);
  // If this character was the last holder, the old style is freed here, and references obtained
  // earlier from fontname() or tag() dangle.
  style_ = make_char_style(std::move(changed));
}

// Allocates a style per call, so setting both names on a character makes two; the builder needs
// one.
void LTChar::set_scs(std::optional<std::string> name) {
  CharStyle changed = *style_;
  changed.scs = std::move(name);
  style_ = make_char_style(std::move(changed));
}

LTCharBuilder::LTCharBuilder(const PlaneBox& bbox, std::string text, std::string fontname,
                             double size)
    : bbox(bbox), text(std::move(text)), fontname(std::move(fontname)), size(size) {}

// Callable only on an rvalue, since the strings and colours are moved out; text is instead copied
// into the CharText.
LTChar LTCharBuilder::build() && {
  CharStyle style;
  style.fontname = std::move(fontname);
  style.tag = std::move(tag);
  style.ncs = std::move(ncs);
  style.scs = std::move(scs);
  style.non_stroking_color = std::move(non_stroking_color);
  style.stroking_color = std::move(stroking_color);
  return LTChar::with_style(bbox, text, size, upright, adv, matrix, mcid,
                            make_char_style(std::move(style)));
}

}  // namespace kordune
