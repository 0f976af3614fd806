#include "core/parser/ps_base_parser.h"

#include "core/parser/detail/byte_class.h"

namespace kordune {

using namespace parser_detail;

std::span<const std::uint8_t> PSBaseParser::remaining() const {
  if (pos_ >= data_.size()) return {};
  return data_.span().subspan(pos_);
}

Result<std::optional<PositionedToken>> PSBaseParser::next_token() {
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
  pos_ = p;
  if (p >= size) return std::nullopt;

  token_pos_ = p;
  const std::uint8_t b = data[p];
  const bool has_next = p + 1 < size;
  PSToken token;
  switch (b) {
    case '(':
      token = KD_TRY(read_literal_string());
      break;
    case '/':
      token = read_name();
      break;
    case '<':
      if (has_next && data[p + 1] == '<') {
        pos_ = p + 2;
        token = PSToken(KeywordId::DictStart);
      } else {
        token = KD_TRY(read_hex_string());
      }
      break;
    case '>':
      if (has_next && data[p + 1] == '>') {
        pos_ = p + 2;
        token = PSToken(KeywordId::DictEnd);
      } else {
        pos_ = p + 1;
        token = PSToken(Keyword::unknown(">"));
      }
      break;
    case ')':
      pos_ = p + 1;
      token = PSToken(Keyword::unknown(")"));
      break;
    case '[':
      pos_ = p + 1;
      token = PSToken(KeywordId::ArrayStart);
      break;
    case ']':
      pos_ = p + 1;
      token = PSToken(KeywordId::ArrayEnd);
      break;
    case '{':
      pos_ = p + 1;
      token = PSToken(KeywordId::BraceOpen);
      break;
    case '}':
      pos_ = p + 1;
      token = PSToken(KeywordId::BraceClose);
      break;
    case '+':
    case '-':
      if (has_next && (is_digit(data[p + 1]) || data[p + 1] == '.')) {
        token = KD_TRY(read_number());
      } else {
        token = read_keyword();
      }
      break;
    case '.':
      if (has_next && is_digit(data[p + 1])) {
        token = KD_TRY(read_number());
      } else {
        token = read_keyword();
      }
      break;
    default:
      if (is_digit(b)) {
        token = KD_TRY(read_number());
      } else {
        token = read_keyword();
      }
      break;
  }
  return PositionedToken{token_pos_, std::move(token)};
}

PSToken PSBaseParser::read_keyword() {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  std::size_t p = token_pos_;
  while (p < size && !ends_word(data[p])) ++p;
  pos_ = p;
  const std::string_view word = text(token_pos_, p);
  if (word == "true") return PSToken(true);
  if (word == "false") return PSToken(false);
  const KeywordId id = Keyword::lookup(word);
  if (id != KeywordId::Unknown) return PSToken(id);
  return PSToken(Keyword::unknown(word));
}

PSToken PSBaseParser::read_name() {
  const std::uint8_t* data = data_.data();
  const std::size_t size = data_.size();
  const std::size_t begin = token_pos_ + 1;
  std::size_t p = begin;
  while (p < size && !ends_word(data[p]) && data[p] != '#') ++p;
  if (p >= size || data[p] != '#') {
    pos_ = p;
    return PSToken::literal(std::string(text(begin, p)));
  }
  // Escapes: "#" and two hexadecimal digits stand for one byte; any other "#" is dropped.
  std::string name(text(begin, p));
  while (p < size && !ends_word(data[p])) {
    const std::uint8_t b = data[p];
    if (b != '#') {
      name.push_back(static_cast<char>(b));
      ++p;
      continue;
    }
    if (p + 2 < size && kHexValue[data[p + 1]] != kNotHex && kHexValue[data[p + 2]] != kNotHex) {
      name.push_back(static_cast<char>(kHexValue[data[p + 1]] << 4 | kHexValue[data[p + 2]]));
      p += 3;
    } else {
      ++p;
    }
  }
  pos_ = p;
  return PSToken::literal(std::move(name));
}

}  // namespace kordune
