// Lenient casts of PDF objects to numbers and fixed-size groups of numbers, for values that
// producers write inconsistently (an integer where a real belongs, a number written as a
// string). Each cast gives all the requested numbers or nothing; none reports an error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/model/object.h"

namespace kordune {

// Only an Int gives a value; a Real, even an integral one, does not.
std::optional<std::int64_t> safe_int(const PDFObject& object);

// An Int (converted), a Real (unchanged, infinities and NaN included), or a String whose bytes
// are exactly a decimal floating-point literal (see parse_float_literal).
std::optional<double> safe_float(const PDFObject& object);

// The safe_float of each argument, in order; nothing when any one is refused.
std::optional<std::array<double, 3>> safe_float_triple(const PDFObject& a, const PDFObject& b,
                                                       const PDFObject& c);
std::optional<std::array<double, 4>> safe_float_quadruple(const PDFObject& a, const PDFObject& b,
                                                          const PDFObject& c, const PDFObject& d);
std::optional<std::array<double, 3>> safe_rgb(const PDFObject& r, const PDFObject& g,
                                              const PDFObject& b);
std::optional<std::array<double, 4>> safe_cmyk(const PDFObject& c, const PDFObject& m,
                                               const PDFObject& y, const PDFObject& k);
std::optional<std::array<double, 4>> safe_rect(const PDFObject& a, const PDFObject& b,
                                               const PDFObject& c, const PDFObject& d);
std::optional<std::array<double, 6>> safe_matrix(const PDFObject& a, const PDFObject& b,
                                                 const PDFObject& c, const PDFObject& d,
                                                 const PDFObject& e, const PDFObject& f);

// An Array of at least four items: safe_float_quadruple of the first four (the rest ignored).
std::optional<std::array<double, 4>> safe_rect_list(const PDFObject& object);

// The value of `text` when the whole text is a decimal literal: an optional sign, then digits
// with an optional point and fraction (at least one digit) and an optional exponent (e or E,
// optional sign, digits), or one of inf, infinity, nan in any letter case. No blanks. The
// value is correctly rounded; a literal beyond the float range is infinite and a tiny one is
// zero. Infinity words and overflowing literals give infinity; the caller decides.
std::optional<double> parse_float_literal(std::string_view text);

}  // namespace kordune
