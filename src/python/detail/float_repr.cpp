/*
 * Formats a double by taking the shortest round-trip digits from `std::to_chars` and placing the
 * decimal point by hand, according to the exponent.
 */
#include "python/detail/float_repr.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kordune::python {

std::string debug_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The sign bit is tested because -0.0 does not compare below zero.
  std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0.0) return sign + "0.0";

  // Shortest round-trip digits as d.ddde±x; split into the digits and the exponent.
  char buffer[64];
  auto written = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                               std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::size_t e = text.find('e');
  std::string digits(text.substr(0, e));
  if (digits.size() > 1) digits.erase(1, 1);  // the point after the first digit
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

  double magnitude = std::fabs(value);
  if (magnitude < 1e-4 || magnitude >= 1e16) {
    std::string mantissa =
        digits.size() > 1 ? digits.substr(0, 1) + "." + digits.substr(1) : digits;
    // For 1.5e-7 the digits are "15" and the exponent -7; `std::to_string` drops the zero padding
    // of the "e-07" that `to_chars` wrote.
    return sign + mantissa + "e" + std::to_string(exponent);
  }
  // 0.00025 has digits "25" and exponent -4, so three zeros follow the point.
  if (exponent < 0)
    return sign + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  auto int_len = static_cast<std::size_t>(exponent) + 1;
  // 1200 has digits "12" and `int_len` 4, so two zeros are added: "1200.0".
  if (digits.size() <= int_len)
    return sign + digits + std::string(int_len - digits.size(), '0') + ".0";
  // 612.5 has digits "6125" and `int_len` 3, which splits them into "612" and "5".
  return sign + digits.substr(0, int_len) + "." + digits.substr(int_len);
}

}  // namespace kordune::python
