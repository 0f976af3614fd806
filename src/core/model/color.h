// Color: a stroking or non-stroking colour of the graphics state, as the colour operators set it.
// Components are stored as given, without clamping. A pattern's name and an uncoloured
// pattern's base colour are immutable and shared between copies, so copying a colour costs the
// same whatever it holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/model/shared_value.h"

namespace kordune {

class Color {
 public:
  enum class Kind : std::uint8_t { Gray, Rgb, Cmyk, PatternColored, PatternUncolored };

  struct Gray {
    double gray = 0.0;
    friend bool operator==(const Gray&, const Gray&) = default;
  };
  struct Rgb {
    double r = 0.0, g = 0.0, b = 0.0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };
  struct Cmyk {
    double c = 0.0, m = 0.0, y = 0.0, k = 0.0;
    friend bool operator==(const Cmyk&, const Cmyk&) = default;
  };
  // A coloured tiling pattern: the pattern carries its own colours.
  struct PatternColored {
    SharedValue<std::string> name;
    friend bool operator==(const PatternColored&, const PatternColored&) = default;
  };
  // An uncoloured pattern painted in `base`, which copies share (it is never changed).
  struct PatternUncolored {
    std::shared_ptr<const Color> base;
    SharedValue<std::string> name;

    PatternUncolored(Color base_color, std::string pattern_name);
    friend bool operator==(const PatternUncolored& a, const PatternUncolored& b);
  };

  Color() : value_(Gray{0.0}) {}
  Color(Gray v) : value_(v) {}
  Color(Rgb v) : value_(v) {}
  Color(Cmyk v) : value_(v) {}
  Color(PatternColored v) : value_(std::move(v)) {}
  Color(PatternUncolored v) : value_(std::move(v)) {}

  static Color gray(double g) { return Color(Gray{g}); }
  static Color rgb(double r, double g, double b) { return Color(Rgb{r, g, b}); }
  static Color cmyk(double c, double m, double y, double k) { return Color(Cmyk{c, m, y, k}); }
  static Color pattern_colored(std::string name) {
    return Color(PatternColored{SharedValue<std::string>(std::move(name))});
  }
  static Color pattern_uncolored(Color base, std::string name) {
    return Color(PatternUncolored(std::move(base), std::move(name)));
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value_);
  }

  // The components: one for Gray, three for Rgb, four for Cmyk, none for a coloured pattern;
  // an uncoloured pattern gives those of its base, through any nesting of bases.
  std::vector<double> to_vec() const;
  // The same components written into `buffer` (a colour has at most four), without allocating.
  std::span<const double> components(std::array<double, 4>& buffer) const;

  friend bool operator==(const Color& a, const Color& b) { return a.value_ == b.value_; }

 private:
  std::variant<Gray, Rgb, Cmyk, PatternColored, PatternUncolored> value_;
};

}  // namespace kordune
