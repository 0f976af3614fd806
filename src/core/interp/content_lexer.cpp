#include "core/interp/content_lexer.h"

#include <cstring>

#include "core/interp/detail/content_bytes.h"
#include "core/utils/text.h"

namespace kordune {

using namespace content_bytes;

namespace {

void token_from_bytes(std::string_view bytes, Lexeme& lexeme) {
  switch (KeywordId id = Keyword::lookup(bytes)) {
    case KeywordId::True: lexeme.set_bool(true); break;
    case KeywordId::False: lexeme.set_bool(false); break;
    case KeywordId::Unknown: lexeme.set_other(PSToken(Keyword::unknown(bytes))); break;
    default: lexeme.set_keyword(id);
  }
}

// Whether a keyword whose bytes so far are `tail`, ending exactly where a segment ends, stops
// there when the next segment begins with `next` (a byte that is no token end). Content is
// split between tokens in conforming files, so a complete operator stops, except "d" before
// "0" or "1" ("d0" and "d1" written across streams); "true" and "false" stop before a number.
bool keyword_stops_at_boundary(std::string_view tail, std::uint8_t next) {
  const KeywordId id = Keyword::lookup(tail);
  if (id == KeywordId::True || id == KeywordId::False) {
    return is_digit(next) || next == '+' || next == '-' || next == '.';
  }
  if (id == KeywordId::Unknown) return false;
  return !(id == KeywordId::D && (next == '0' || next == '1'));
}

}  // namespace

void SegmentedContentLexer::skip_whitespace_and_comments() {
  for (;;) {
    const std::uint8_t* p = cursor_.cur();
    if (!p) return;
    const std::uint8_t* e = cursor_.segment_end();
    // SAFETY: p and e bound the current segment's unread bytes.
    while (p != e && is_whitespace(*p)) ++p;
    if (p == e) {
      cursor_.set_cur(p);
      continue;
    }
    if (*p != '%') {
      cursor_.set_cur(p);
      return;
    }
    // A comment runs up to and including the next CR or LF.
    cursor_.set_cur(p + 1);
    for (;;) {
      p = cursor_.cur();
      if (!p) return;
      e = cursor_.segment_end();
      while (p != e && *p != '\r' && *p != '\n') ++p;
      if (p != e) {
        cursor_.set_cur(p + 1);
        break;
      }
      cursor_.set_cur(p);
    }
  }
}

SegmentedContentLexer::Status SegmentedContentLexer::next_token(std::size_t& start,
                                                                PSToken& token) {
  Lexeme lexeme;
  const Status status = next_lexeme(start, lexeme);
  if (status == Status::Token) token = lexeme.take_token();
  return status;
}

SegmentedContentLexer::Status SegmentedContentLexer::next_lexeme(std::size_t& start,
                                                                 Lexeme& lexeme) {
  skip_whitespace_and_comments();
  const std::uint8_t* p = cursor_.cur();
  if (!p) return Status::End;
  start = cursor_.tell();
  const std::uint8_t c = *p;
  switch (c) {
    case '(':
      return parse_literal_string(start, lexeme);
    case '/':
      parse_name(lexeme);
      return Status::Token;
    case '<':
      if (cursor_.peek_at(1) == std::uint8_t{'<'}) {
        cursor_.advance(2);
        lexeme.set_keyword(KeywordId::DictStart);
        return Status::Token;
      }
      return parse_hex_string(start, lexeme);
    case '>':
      if (cursor_.peek_at(1) == std::uint8_t{'>'}) {
        cursor_.advance(2);
        lexeme.set_keyword(KeywordId::DictEnd);
      } else {
        cursor_.advance_one();
        lexeme.set_other(PSToken(Keyword::unknown(">")));
      }
      return Status::Token;
    case '[':
    case ']':
    case '{':
    case '}':
      cursor_.advance_one();
      lexeme.set_keyword(c == '[' ? KeywordId::ArrayStart
                         : c == ']' ? KeywordId::ArrayEnd
                         : c == '{' ? KeywordId::BraceOpen
                                    : KeywordId::BraceClose);
      return Status::Token;
    case '+':
    case '-':
    case '.': {
      const auto next = cursor_.peek_at(1);
      if (next && (is_digit(*next) || (c != '.' && *next == '.'))) return parse_number(start, lexeme);
      parse_keyword(lexeme);
      return Status::Token;
    }
    default:
      if (is_digit(c)) return parse_number(start, lexeme);
      parse_keyword(lexeme);
      return Status::Token;
  }
}

void SegmentedContentLexer::parse_keyword(Lexeme& lexeme) {
  const std::uint8_t* begin = cursor_.cur();
  if (!begin) {
    lexeme.set_other(PSToken(Keyword::unknown({})));
    return;
  }
  const std::uint8_t* e = cursor_.segment_end();
  const std::uint8_t* p = begin;
  // SAFETY: p and e bound the current segment's unread bytes.
  while (p != e && !is_keyword_end(*p)) ++p;
  if (p != e || cursor_.in_last_segment()) {
    cursor_.set_cur(p);
    token_from_bytes(
        std::string_view(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin)),
        lexeme);
    return;
  }
  // The keyword reaches the end of its segment and another segment follows.
  std::string collected;
  collected.reserve(8);
  collected.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(e - begin));
  cursor_.set_cur(e);
  parse_keyword_across_segments(std::move(collected), lexeme);
}

void SegmentedContentLexer::parse_keyword_across_segments(std::string collected,
                                                          Lexeme& lexeme) {
  // The cursor stands at the first byte of a segment; `collected` ended the previous one.
  for (;;) {
    const std::uint8_t* p = cursor_.cur();
    if (!p || is_keyword_end(*p) || keyword_stops_at_boundary(collected, *p)) break;
    const std::uint8_t* begin = p;
    const std::uint8_t* e = cursor_.segment_end();
    while (p != e && !is_keyword_end(*p)) ++p;
    collected.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(p - begin));
    cursor_.set_cur(p);
    if (p != e) break;
  }
  token_from_bytes(collected, lexeme);
}

void SegmentedContentLexer::parse_name(Lexeme& lexeme) {
  cursor_.advance_one();  // the slash
  std::string name;
  for (;;) {
    const std::uint8_t* p = cursor_.cur();
    if (!p) break;
    const std::uint8_t* e = cursor_.segment_end();
    const std::uint8_t* run = p;
    while (p != e && !is_keyword_end(*p) && *p != '#') ++p;
    name.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    cursor_.set_cur(p);
    if (p == e) continue;
    if (*p != '#') break;
    // "#" and two hex digits stand for one byte; a "#" without them is dropped.
    const auto high = cursor_.peek_at(1);
    const auto low = cursor_.peek_at(2);
    if (high && low && is_hex_digit(*high) && is_hex_digit(*low)) {
      name.push_back(static_cast<char>(hex_value(*high) << 4 | hex_value(*low)));
      cursor_.advance(3);
    } else {
      cursor_.advance_one();
    }
  }
  // Names are text: bytes that are not UTF-8 have each invalid sequence replaced by U+FFFD, so
  // that figure and image names reach every output as text (resource lookups compare resource
  // keys in the same form: resource_names.h).
  if (!is_valid_utf8(name)) name = utf8_lossy(name);
  lexeme.set_other(PSToken::literal(std::move(name)));
}

SegmentedContentLexer::Status SegmentedContentLexer::parse_hex_string(std::size_t start,
                                                                      Lexeme& lexeme) {
  cursor_.advance_one();  // "<"
  std::string out;
  int high = -1;
  for (;;) {
    const std::uint8_t* p = cursor_.cur();
    if (!p) return fail(ErrorKind::UnexpectedEof, start);
    const std::uint8_t* e = cursor_.segment_end();
    for (; p != e; ++p) {
      const std::uint8_t c = *p;
      if (is_hex_digit(c)) {
        if (high < 0) {
          high = hex_value(c);
        } else {
          out.push_back(static_cast<char>(high << 4 | hex_value(c)));
          high = -1;
        }
      } else if (!is_whitespace(c)) {
        break;
      }
    }
    cursor_.set_cur(p);
    if (p == e) continue;
    if (*p == '>') cursor_.advance_one();  // any other byte ends the string unconsumed
    break;
  }
  if (high >= 0) out.push_back(static_cast<char>(high << 4));
  lexeme.set_other(PSToken::string(std::move(out)));
  return Status::Token;
}

std::vector<std::uint8_t> SegmentedContentLexer::read_inline_data(std::string_view marker) {
  std::vector<std::uint8_t> data;
  if (marker.empty()) return data;
  if (auto b = cursor_.peek(); b && is_whitespace(*b)) cursor_.advance_one();
  const auto first = static_cast<std::uint8_t>(marker[0]);
  bool found = false;
  while (!cursor_.at_end()) {
    const std::uint8_t* p = cursor_.cur();
    const std::uint8_t* e = cursor_.segment_end();
    const auto* hit = static_cast<const std::uint8_t*>(std::memchr(p, first, static_cast<std::size_t>(e - p)));
    data.insert(data.end(), p, hit ? hit : e);
    cursor_.set_cur(hit ? hit : e);
    if (!hit) continue;
    if (cursor_.match_bytes(marker)) {
      const auto after = cursor_.peek_at(marker.size());
      if (!after || is_whitespace(*after)) {
        cursor_.advance(marker.size() + (after ? 1 : 0));
        found = true;
        break;
      }
    }
    data.push_back(first);
    cursor_.advance_one();
  }
  // The one whitespace byte before "EI" separates it from the data; anything else is data.
  if (found && marker == "EI" && !data.empty() && is_whitespace(data.back())) data.pop_back();
  return data;
}

PdfError SegmentedContentLexer::error() const {
  switch (error_.kind) {
    case ErrorKind::InvalidNumber:
      return PdfError::token_error(error_.start, "invalid number");
    case ErrorKind::InvalidInt: {
      SegmentedCursor text = cursor_;
      text.set_pos(error_.start);
      std::string message = "invalid int: ";
      for (std::size_t i = error_.start; i < error_.end && !text.at_end(); ++i) {
        message.push_back(static_cast<char>(*text.peek()));
        text.advance_one();
      }
      return PdfError::token_error(error_.start, std::move(message));
    }
    case ErrorKind::UnexpectedEof:
      break;
  }
  return PdfError::unexpected_eof();
}

}  // namespace kordune
