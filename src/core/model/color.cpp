#include "core/model/color.h"

namespace kordune {

Color::PatternUncolored::PatternUncolored(Color base_color, std::string pattern_name)
    : base(std::make_shared<const Color>(std::move(base_color))), name(std::move(pattern_name)) {}

bool operator==(const Color::PatternUncolored& a, const Color::PatternUncolored& b) {
  if (a.name != b.name) return false;
  if (!a.base || !b.base) return !a.base && !b.base;
  return *a.base == *b.base;
}

std::vector<double> Color::to_vec() const {
  const Color* color = this;
  // Follow nested bases iteratively; a moved-from pattern has no base and gives nothing.
  while (const auto* pattern = color->get_if<PatternUncolored>()) {
    if (!pattern->base) return {};
    color = pattern->base.get();
  }
  switch (color->kind()) {
    case Kind::Gray: {
      const auto& v = *color->get_if<Gray>();
      return {v.gray};
    }
    case Kind::Rgb: {
      const auto& v = *color->get_if<Rgb>();
      return {v.r, v.g, v.b};
    }
    case Kind::Cmyk: {
      const auto& v = *color->get_if<Cmyk>();
      return {v.c, v.m, v.y, v.k};
    }
    default:
      return {};
  }
}

}  // namespace kordune
