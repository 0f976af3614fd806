#include "core/layout/types/character.h"

#include <utility>

namespace kordune {

// Filled field by field rather than through LTCharBuilder: this runs once per glyph of every
// page, and the builder would move each string once more.
LTChar LTChar::with_colors_matrix(const PlaneBox& bbox, std::string text, std::string fontname,
                                  double size, bool upright, double adv, const Matrix& matrix,
                                  std::optional<std::int32_t> mcid, std::optional<std::string> tag,
                                  std::optional<ColorComponents> non_stroking_color,
                                  std::optional<ColorComponents> stroking_color) {
  LTChar c;
  c.component = LTComponent(bbox);
  c.text = std::move(text);
  c.fontname = std::move(fontname);
  c.size = size;
  c.upright = upright;
  c.adv = adv;
  c.matrix = matrix;
  c.mcid = mcid;
  c.tag = std::move(tag);
  c.non_stroking_color = std::move(non_stroking_color);
  c.stroking_color = std::move(stroking_color);
  return c;
}

LTCharBuilder::LTCharBuilder(const PlaneBox& bbox, std::string text, std::string fontname,
                             double size)
    : bbox(bbox), text(std::move(text)), fontname(std::move(fontname)), size(size) {}

LTChar LTCharBuilder::build() && {
  LTChar c;
  c.component = LTComponent(bbox);
  c.text = std::move(text);
  c.fontname = std::move(fontname);
  c.size = size;
  c.upright = upright;
  c.adv = adv;
  c.matrix = matrix;
  c.mcid = mcid;
  c.tag = std::move(tag);
  c.ncs = std::move(ncs);
  c.scs = std::move(scs);
  c.non_stroking_color = std::move(non_stroking_color);
  c.stroking_color = std::move(stroking_color);
  return c;
}

}  // namespace kordune
