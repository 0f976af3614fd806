/*
 * Cuts the bytes into tokens. scan skips white space and comments, records the token's start in
 * token_pos_ and picks a reader by the first byte; the reader starts there and moves pos_ past
 * what it took. Numbers go to read_short_number first and to read_number when that declines. The
 * resulting TokenView borrows its text, and next_token turns it into an owned token for callers
 * that keep it.
 */
#include "core/parser/ps_base_parser.h"

#include <array>

#include "core/parser/detail/byte_class.h"

namespace kordune {

using namespace parser_detail;

// SAFETY: the readers index `data` directly in tight loops; every index is checked against
// `size` first, and a reader starts only at a position below `size`.

PSToken TokenView::to_token() const {
  switch (kind) {
    case PSToken::Kind::Int:
      return PSToken(int_value);
    case PSToken::Kind::Real:
      return PSToken(real_value);
    case PSToken::Kind::Bool:
      return PSToken(bool_value);
    case PSToken::Kind::Literal:
      return PSToken::literal(std::string(text));
    case PSToken::Kind::String:
      return PSToken::string(std::string(text));
    default:
      // A named keyword is fully described by its id; an unknown one must carry its bytes along.
      return keyword == KeywordId::Unknown ? PSToken(Keyword::unknown(text)) : PSToken(keyword);
  }
}

std::span<const std::uint8_t> PSBaseParser::remaining() const {
  // set_pos accepts positions past the end, and subspan with such an offset would be undefined.
  if (pos_ >= data_.size()) return {};
  return data_.span().subspan(pos_);
}

Result<std::optional<PositionedToken>> PSBaseParser::next_token() {
  TokenView view;
  auto found = scan(view);
  if (!found) return fail(std::move(found).error());
  if (!*found) return std::nullopt;
  return PositionedToken{view.pos, view.to_token()};
}

namespace {

void set_keyword(TokenView& out, KeywordId id) {
  out.kind = PSToken::Kind::Keyword;
  out.keyword = id;
}

// 10^k as 1.0 multiplied by 10.0 k times (exact up to here).
constexpr int kShortDigits = 18;
constexpr std::array<double, kShortDigits + 1> kPowersOfTen = [] {
  std::array<double, kShortDigits + 1> powers{};
  double p = 1.0;
  for (double& power : powers) {
    power = p;
    p *= 10.0;
  }
  return powers;
}();

}  // namespace

// When it returns false, neither pos_ nor out has changed, so read_number can start over from
// token_pos_.
bool PSBaseParser::read_short_number(TokenView& out) {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  std::size_t p = token_pos_;
  const bool negative = data[p] == '-';
  if (negative || data[p] == '+') ++p;
  const std::size_t digits_begin = p;
  std::int64_t integer = 0;
  while (p < size && is_digit(data[p])) {
    // Leading zeros count as digits too, so a 19-digit run is declined even if its value is small.
    if (p - digits_begin == kShortDigits) return false;  // might overflow: the general path
    integer = integer * 10 + (data[p++] - '0');
  }
  if (p >= size || data[p] != '.') {
    out.kind = PSToken::Kind::Int;
    out.int_value = negative ? -integer : integer;
    pos_ = p;
    return true;
  }
  const std::size_t point = p++;
  std::int64_t fraction = 0;
  // p - point is 1 at the first fraction digit, so this reads 18 at most and the divisor stays
  // within kPowersOfTen.
  while (p < size && is_digit(data[p]) && p - point <= kShortDigits) {
    fraction = fraction * 10 + (data[p++] - '0');
  }
  const std::size_t fraction_digits = p - point - 1;
  // "5." passes as 5.0 and ".5" as 0.5, while "-." has no digit on either side and is declined.
  if ((p < size && is_digit(data[p])) || (fraction_digits == 0 && point == digits_begin)) {
    return false;  // longer fractions and a lone sign or point take the general path
  }
  // For "-12.50" this is 50 / 100 + 12 = 12.5, negated afterwards. The sign stays apart because
  // the integer part of "-0.5" is 0 and could not carry it. read_real uses the same formula, so
  // keep the two in step.
  const double value = static_cast<double>(fraction) / kPowersOfTen[fraction_digits] +
                       static_cast<double>(integer);
  out.kind = PSToken::Kind::Real;
  out.real_value = negative ? -value : value;
  pos_ = p;
  return true;
}

Result<bool> PSBaseParser::scan(TokenView& out) {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  std::size_t p = pos_;
  while (p < size) {
    const std::uint8_t b = data[p];
    if (is_whitespace(b)) {
      ++p;
    } else if (b == '%') {
      // A comment runs to the next CR or LF, which goes with it.
      ++p;
      while (p < size && data[p] != '\r' && data[p] != '\n') ++p;
      if (p < size) ++p;
    } else {
      break;
    }
  }
  // Stored even when no token follows, so trailing blanks and comments are not scanned again.
  pos_ = p;
  if (p >= size) return false;

  token_pos_ = p;
  out.pos = p;
  const std::uint8_t b = data[p];
  const bool has_next = p + 1 < size;
  switch (b) {
    case '(':
      KD_TRY_VOID(read_literal_string(out));
      return true;
    case '/':
      read_name(out);
      return true;
    case '<':
      // Checked before the hexadecimal string, which also starts with "<".
      if (has_next && data[p + 1] == '<') {
        pos_ = p + 2;
        set_keyword(out, KeywordId::DictStart);
        return true;
      }
      KD_TRY_VOID(read_hex_string(out));
      return true;
    case '>':
      // The position doubles as the result: two bytes taken means ">>", one means a lone ">".
      pos_ = has_next && data[p + 1] == '>' ? p + 2 : p + 1;
      set_keyword(out, pos_ == p + 2 ? KeywordId::DictEnd : KeywordId::Unknown);
      out.text = text(p, p + 1);  // a lone ">" is an unknown keyword
      return true;
    // A stray ")" becomes a one-byte unknown keyword instead of an error, so scanning moves on.
    case ')':
      pos_ = p + 1;
      set_keyword(out, KeywordId::Unknown);
      out.text = text(p, p + 1);
      return true;
    case '[':
    case ']':
    case '{':
    case '}':
      pos_ = p + 1;
      set_keyword(out, b == '[' ? KeywordId::ArrayStart
                       : b == ']' ? KeywordId::ArrayEnd
                       : b == '{' ? KeywordId::BraceOpen
                                  : KeywordId::BraceClose);
      return true;
    case '+':
    case '-':
      // "-5" and "-.5" are numbers and a bare "-" is a keyword. "-." also goes to the number
      // readers and ends as an error there.
      if (has_next && (is_digit(data[p + 1]) || data[p + 1] == '.')) {
        if (!read_short_number(out)) KD_TRY_VOID(read_number(out));
      } else {
        read_keyword(out);
      }
      return true;
    case '.':
      if (has_next && is_digit(data[p + 1])) {
        if (!read_short_number(out)) KD_TRY_VOID(read_number(out));
      } else {
        read_keyword(out);
      }
      return true;
    default:
      if (is_digit(b)) {
        if (!read_short_number(out)) KD_TRY_VOID(read_number(out));
      } else {
        read_keyword(out);
      }
      return true;
  }
}

void PSBaseParser::read_keyword(TokenView& out) {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  std::size_t p = token_pos_;
  while (p < size && !ends_word(data[p])) ++p;
  pos_ = p;
  const std::string_view word = text(token_pos_, p);
  if (word == "true" || word == "false") {
    out.kind = PSToken::Kind::Bool;
    // Only the two words reach this line, so a length of 4 means "true".
    out.bool_value = word.size() == 4;
    return;
  }
  set_keyword(out, Keyword::lookup(word));
  out.text = word;
}

void PSBaseParser::read_name(TokenView& out) {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  // Skips the slash. A slash with nothing after it gives an empty name.
  const std::size_t begin = token_pos_ + 1;
  std::size_t p = begin;
  out.kind = PSToken::Kind::Literal;
  while (p < size && !ends_word(data[p]) && data[p] != '#') ++p;
  // Without an escape the name can view the data directly, with no copy.
  if (p >= size || data[p] != '#') {
    pos_ = p;
    out.text = text(begin, p);
    return;
  }
  // Escapes: "#" and two hexadecimal digits stand for one byte; any other "#" is dropped.
  scratch_.assign(text(begin, p));
  while (p < size && !ends_word(data[p])) {
    const std::uint8_t b = data[p];
    if (b != '#') {
      scratch_.push_back(static_cast<char>(b));
      ++p;
    } else if (p + 2 < size && kHexValue[data[p + 1]] != kNotHex &&
               kHexValue[data[p + 2]] != kNotHex) {
      // "#41" gives 4 << 4 | 1 = 0x41, the letter A. The decoded byte is not examined again, so
      // "#2F" puts a slash into the name without ending it.
      scratch_.push_back(static_cast<char>(kHexValue[data[p + 1]] << 4 | kHexValue[data[p + 2]]));
      p += 3;
    } else {
      // Drops just the "#": "A#GB" becomes "AGB", and a "#" too close to the end of the data for
      // two digits goes the same way.
      ++p;
    }
  }
  pos_ = p;
  out.text = scratch_;
}

}  // namespace kordune
