/*
 * Turns PDF objects into numbers, singly or in groups of fixed size, and parses decimal literals
 * held in strings. Apart from safe_int, the casts go through number_of, which sends strings to
 * parse_float_literal; numbers_of applies it to several objects and gives up when one is refused.
 * The parser first checks the grammar with split_decimal, then lets std::from_chars compute the
 * value, and falls back on the split parts only when the result is out of range.
 */
#include "core/model/cast.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <system_error>

namespace kordune {
namespace {

// A plain range test, so neither the locale nor a negative char value matters, unlike with
// std::isdigit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded to lower case, so `word` must already be lower case.
bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

// Decimal exponents beyond this are all alike for deciding between overflow and underflow.
constexpr long kExponentSaturation = 1'000'000'000;

// The parts of a decimal literal, as positions in the text.
struct DecimalParts {
  // Both views point into the text being parsed and must not outlive it.
  std::string_view integer;
  std::string_view fraction;
  long exponent = 0;  // saturated
};

// Splits `body` (the literal without its sign) or gives nothing when it is not one.
std::optional<DecimalParts> split_decimal(std::string_view body) {
  DecimalParts parts;
  std::size_t i = 0;
  while (i < body.size() && is_digit(body[i])) ++i;
  parts.integer = body.substr(0, i);
  if (i < body.size() && body[i] == '.') {
    const std::size_t start = ++i;
    while (i < body.size() && is_digit(body[i])) ++i;
    parts.fraction = body.substr(start, i - start);
  }
  // Either side of the point may be empty but not both: "5." and ".5" pass, "." and the empty text
  // do not.
  if (parts.integer.empty() && parts.fraction.empty()) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
    const std::size_t start = i;
    long value = 0;
    while (i < body.size() && is_digit(body[i])) {
      value = std::min(kExponentSaturation, value * 10 + (body[i] - '0'));
      ++i;
    }
    // An exponent mark needs at least one digit after it, so "1e" and "1e+" are refused.
    if (i == start) return std::nullopt;
    parts.exponent = negative ? -value : value;
  }
  // Anything left over, even a trailing blank, refuses the whole literal.
  if (i != body.size()) return std::nullopt;
  return parts;
}

// Whether a literal that the float range cannot hold is too large (rather than too small):
// the power of ten of its leading non-zero digit decides.
bool overflows(const DecimalParts& parts) {
  long leading = 0;
  std::size_t first = parts.integer.find_first_not_of('0');
  if (first != std::string_view::npos) {
    // For "123e400" the leading digit stands for 10^2, and 2 + 400 is positive, so the literal is
    // too large.
    leading = static_cast<long>(parts.integer.size() - first) - 1;
  } else {
    first = parts.fraction.find_first_not_of('0');
    if (first == std::string_view::npos) return false;  // zero
    // For "0.001e-400" the first non-zero digit is at index 2 of the fraction, giving -3, and -3 -
    // 400 is negative, so the literal is too small.
    leading = -static_cast<long>(first) - 1;
  }
  return leading + parts.exponent > 0;
}

std::optional<double> number_of(const PDFObject& object) {
  // Integers beyond 2^53 in magnitude may lose low digits here.
  if (const std::int64_t* i = object.int_if()) return static_cast<double>(*i);
  if (const double* r = object.real_if()) return *r;
  if (const std::string* s = object.string_if()) {
    std::optional<double> value = parse_float_literal(*s);
    // Refuses strings such as "inf" and "1e999", while an infinite Real passes above and the
    // string "nan" passes here.
    if (value && std::isinf(*value)) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// N must equal the number of objects: fewer would leave zeros at the end, more would write past
// the array.
template <std::size_t N, class... Objects>
std::optional<std::array<double, N>> numbers_of(const Objects&... objects) {
  std::array<double, N> out{};
  // The comma fold runs left to right, so each value lands at its argument's position.
  std::size_t i = 0;
  bool ok = true;
  // Stops at the first refused argument.
  ((ok = ok && [&] {
     std::optional<double> v = number_of(objects);
     if (v) out[i++] = *v;
     return v.has_value();
   }()),
   ...);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<double> parse_float_literal(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  // The sign is taken off here because std::from_chars accepts no leading plus; a second sign, as
  // in "--5", then fails in split_decimal.
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  // The sign is dropped for NaN, so "-nan" and "nan" give the same value.
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  std::optional<DecimalParts> parts = split_decimal(body);
  if (!parts) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  // std::from_chars leaves `value` unchanged in this case, so the result is chosen here.
  if (error == std::errc::result_out_of_range) {
    value = overflows(*parts) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (error != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  // Negating last keeps the sign of zero: "-0" and "-1e-999" both give -0.0.
  return negative ? -value : value;
}

std::optional<std::int64_t> safe_int(const PDFObject& object) {
  if (const std::int64_t* i = object.int_if()) return *i;
  return std::nullopt;
}

std::optional<double> safe_float(const PDFObject& object) { return number_of(object); }

std::optional<std::array<double, 3>> safe_float_triple(const PDFObject& a, const PDFObject& b,
                                                       const PDFObject& c) {
  return numbers_of<3>(a, b, c);
}

std::optional<std::array<double, 4>> safe_float_quadruple(const PDFObject& a, const PDFObject& b,
                                                          const PDFObject& c, const PDFObject& d) {
  return numbers_of<4>(a, b, c, d);
}

std::optional<std::array<double, 3>> safe_rgb(const PDFObject& r, const PDFObject& g,
                                              const PDFObject& b) {
  return numbers_of<3>(r, g, b);
}

std::optional<std::array<double, 4>> safe_cmyk(const PDFObject& c, const PDFObject& m,
                                               const PDFObject& y, const PDFObject& k) {
  return numbers_of<4>(c, m, y, k);
}

std::optional<std::array<double, 4>> safe_rect(const PDFObject& a, const PDFObject& b,
                                               const PDFObject& c, const PDFObject& d) {
  return numbers_of<4>(a, b, c, d);
}

std::optional<std::array<double, 6>> safe_matrix(const PDFObject& a, const PDFObject& b,
                                                 const PDFObject& c, const PDFObject& d,
                                                 const PDFObject& e, const PDFObject& f) {
  return numbers_of<6>(a, b, c, d, e, f);
}

std::optional<std::array<double, 4>> safe_rect_list(const PDFObject& object) {
  const PDFObject::Array* items = object.array_if();
  // The size check must precede the indexing below.
  if (!items || items->size() < 4) return std::nullopt;
  return numbers_of<4>((*items)[0], (*items)[1], (*items)[2], (*items)[3]);
}

}  // namespace kordune
