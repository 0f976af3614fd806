/*
 * Compares uncolored patterns and flattens a Color into its numeric components. A pattern with a
 * base yields the components of that base, however deeply nested. The components are written to a
 * buffer the caller supplies, and the returned span is valid only as long as that buffer, which is
 * why to_vec copies them out.
 */
#include "core/model/color.h"

namespace kordune {

Color::PatternUncolored::PatternUncolored(Color base_color, std::string pattern_name)
    : base(std::make_shared<const Color>(std::move(base_color))), name(std::move(pattern_name)) {}

bool operator==(const Color::PatternUncolored& a, const Color::PatternUncolored& b) {
  if (a.name != b.name) return false;
  // Two patterns without a base are equal when their names match; the check also keeps the
  // dereference below off null.
  if (!a.base || !b.base) return !a.base && !b.base;
  return *a.base == *b.base;
}

std::vector<double> Color::to_vec() const {
  std::array<double, 4> buffer;
  const std::span<const double> values = components(buffer);
  return std::vector<double>(values.begin(), values.end());
}

std::span<const double> Color::components(std::array<double, 4>& buffer) const {
  const Color* color = this;
  // Follow nested bases iteratively; a moved-from pattern has no base and gives nothing.
  while (const auto* pattern = color->get_if<PatternUncolored>()) {
    if (!pattern->base) return {};
    color = pattern->base.get();
  }
  switch (color->kind()) {
    case Kind::Gray:
      buffer[0] = color->get_if<Gray>()->gray;
      return std::span<const double>(buffer).first(1);
    case Kind::Rgb: {
      const auto& v = *color->get_if<Rgb>();
      // The fourth slot is filler, and first(3) keeps it out of the result.
      buffer = {v.r, v.g, v.b, 0.0};
      return std::span<const double>(buffer).first(3);
    }
    case Kind::Cmyk: {
      const auto& v = *color->get_if<Cmyk>();
      buffer = {v.c, v.m, v.y, v.k};
      return std::span<const double>(buffer);
    }
    default:
      return {};
  }
}

}  // namespace kordune
