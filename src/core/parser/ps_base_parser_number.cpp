// Numbers: [+-] digits [. digits], no exponent. Integers and reals are accumulated directly;
// the text conversions run only when a digit run overflows 64 bits.
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/parser/detail/byte_class.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {

using namespace parser_detail;

namespace {

// The decimal digits [begin, end) as a non-negative 64-bit value; false on overflow.
bool accumulate_digits(const std::uint8_t* begin, const std::uint8_t* end, std::int64_t& value) {
  // An empty range gives 0, which covers the missing side of ".5" and "5.".
  std::int64_t v = 0;
  // Up to 18 digits cannot overflow.
  if (end - begin <= 18) {
    for (const std::uint8_t* p = begin; p < end; ++p) v = v * 10 + (*p - '0');
    value = v;
    return true;
  }
  for (const std::uint8_t* p = begin; p < end; ++p) {
    // Longer runs may still fit, for example through leading zeros, so each step is checked.
    // 9223372036854775807 passes; with a final 8 the addition overflows and value is left
    // untouched.
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, *p - '0', &v)) return false;
  }
  value = v;
  return true;
}

// from_chars takes no leading "+".
std::string_view without_plus(std::string_view text) {
  return !text.empty() && text.front() == '+' ? text.substr(1) : text;
}

}  // namespace

// Finds where the number ends and whether it has a point, then leaves the conversion to read_int
// or read_real.
Result<void> PSBaseParser::read_number(TokenView& out) {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  std::size_t p = token_pos_;
  bool negative = false;
  if (data[p] == '+' || data[p] == '-') {
    negative = data[p] == '-';
    ++p;
  }
  const std::size_t digits_begin = p;
  while (p < size && is_digit(data[p])) ++p;
  if (p < size && data[p] == '.') {
    const std::size_t point = p++;
    while (p < size && is_digit(data[p])) ++p;
    // A point with no digit on either side, as in "+.". The position stays at the token start, so
    // the same error returns until the caller moves on.
    if (point == digits_begin && p == point + 1) {
      pos_ = token_pos_;
      return fail(PdfError::token_error(token_pos_, "invalid number"));
    }
    return read_real(out, p, negative, digits_begin, point);
  }
  return read_int(out, p, negative, digits_begin);
}

Result<void> PSBaseParser::read_int(TokenView& out, std::size_t end, bool negative,
                                    std::size_t digits_begin) {
  out.kind = PSToken::Kind::Int;
  // Set before the conversion, so a number that turns out too large is still stepped over when the
  // error is returned.
  pos_ = end;
  const std::uint8_t* data = data_.data();
  std::int64_t value = 0;
  if (accumulate_digits(data + digits_begin, data + end, value)) {
    // value is not negative here, so negating it cannot overflow.
    out.int_value = negative ? -value : value;
    return {};
  }
  // Too large for the fast path: only the smallest integer, written with its minus, fits.
  const std::string_view token = text(token_pos_, end);
  const std::string_view digits = without_plus(token);
  // The text keeps its minus: "-9223372036854775808" converts, while the same digits without it
  // are out of range and fail.
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc() && ptr == digits.data() + digits.size()) {
    out.int_value = value;
    return {};
  }
  return fail(PdfError::token_error(token_pos_, fmt::format("invalid int: {}", token)));
}

Result<void> PSBaseParser::read_real(TokenView& out, std::size_t end, bool negative,
                                     std::size_t digits_begin, std::size_t point) {
  out.kind = PSToken::Kind::Real;
  pos_ = end;
  const std::uint8_t* data = data_.data();
  std::int64_t integer = 0;
  std::int64_t fraction = 0;
  if (accumulate_digits(data + digits_begin, data + point, integer) &&
      accumulate_digits(data + point + 1, data + end, fraction)) {
    double scale = 1.0;
    // A long run of zeros still fits 64 bits, so the scale can reach infinity; more steps would
    // change nothing. "1." with 400 zeros gives 0 / infinity + 1 = 1.
    for (std::size_t k = point + 1; k < end && !std::isinf(scale); ++k) scale *= 10.0;
    const double value = static_cast<double>(fraction) / scale + static_cast<double>(integer);
    out.real_value = negative ? -value : value;
    return {};
  }
  const std::string_view token = text(token_pos_, end);
  // Reached when either digit run overflows. The minus is part of this text, so a successful
  // conversion already has its sign.
  const std::string_view digits = without_plus(token);
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range && ptr == digits.data() + digits.size()) {
    // Beyond the float range: infinity when the integer part is not zero, else zero.
    bool big = false;
    // from_chars reports too large and too small alike. A nonzero integer digit means the value is
    // at least 1, so it can only be too large.
    for (std::size_t i = digits_begin; i < point; ++i) big |= data[i] != '0';
    value = big ? std::numeric_limits<double>::infinity() : 0.0;
    // This value was chosen without the sign, so it is applied here.
    out.real_value = negative ? -value : value;
    return {};
  }
  if (ec == std::errc() && ptr == digits.data() + digits.size()) {
    out.real_value = value;
    return {};
  }
  return fail(PdfError::token_error(token_pos_, fmt::format("invalid real: {}", token)));
}

}  // namespace kordune
