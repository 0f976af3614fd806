// The debug text of numbers and strings that every representation of the system uses (object
// reprs, marked-content attribute values): one formatter, so that all of them agree.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kordune {

// The shortest decimal text that reads back as `value`: at least one fractional digit
// (1.0, 0.25), exponent form for nonzero magnitudes below 1e-4 and from 1e16 on (1e-5, 1.5e16;
// no plus sign, no leading zeros), NaN, inf, -inf, -0.0.
std::string debug_real(double value);

// The same shortest digits, always positional and without a fractional part when the value is
// integral: 2, 0.5, -0, 0.00001, 100000000000000000000; NaN, inf, -inf.
std::string plain_real(double value);

// "(a, b, ...)" with each value as debug_real gives it.
std::string debug_real_tuple(std::span<const double> values);

// `text` in double quotation marks with ", \, TAB, CR, LF and NUL escaped as \" \\ \t \r \n \0
// and other non-printable or grapheme-extending characters as \u{hex}. The text is read as
// UTF-8; a byte that starts no valid sequence stands for the character of its own value.
std::string debug_quoted(std::string_view text);

}  // namespace kordune
