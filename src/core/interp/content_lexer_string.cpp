// Literal strings: balanced parentheses, backslash escapes, bytes kept as written.
#include <algorithm>
#include <string>

#include "core/interp/content_lexer.h"

namespace kordune {

SegmentedContentLexer::Status SegmentedContentLexer::parse_literal_string(std::size_t start,
                                                                          Lexeme& lexeme) {
  if (string_memo_.valid && start > string_memo_.first &&
      std::binary_search(string_memo_.unterminated.begin(), string_memo_.unterminated.end(),
                         start)) {
    cursor_.set_pos(cursor_.total_len());
    return fail(ErrorKind::UnexpectedEof, start);
  }
  cursor_.advance_one();  // "("
  std::string out;
  // The positions of the "(" still open; the depth is their count.
  open_parens_.clear();
  open_parens_.push_back(start);
  escaped_parens_.clear();
  for (;;) {
    const std::uint8_t* p = cursor_.cur();
    if (!p) {
      remember_unterminated_string(start);
      return fail(ErrorKind::UnexpectedEof, start);
    }
    const std::uint8_t* e = cursor_.segment_end();
    const std::uint8_t* run = p;
    // SAFETY: p and e bound the current segment's unread bytes.
    while (p != e && *p != '(' && *p != ')' && *p != '\\') ++p;
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
    cursor_.set_cur(p);
    if (p == e) continue;
    const std::uint8_t c = *p;
    if (c == '(') {
      open_parens_.push_back(cursor_.tell());
      out.push_back('(');
      cursor_.advance_one();
      continue;
    }
    if (c == ')') {
      cursor_.advance_one();
      if (open_parens_.size() == 1) break;
      open_parens_.pop_back();
      out.push_back(')');
      continue;
    }
    cursor_.advance_one();  // the backslash
    const auto escaped = cursor_.peek();
    if (!escaped) {
      remember_unterminated_string(start);
      return fail(ErrorKind::UnexpectedEof, start);
    }
    switch (*escaped) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case '(':
        escaped_parens_.emplace_back(cursor_.tell(), open_parens_.size());
        out.push_back('(');
        break;
      case '\n': break;  // line continuation
      case '\r':
        cursor_.advance_one();
        if (cursor_.peek() == std::uint8_t{'\n'}) cursor_.advance_one();
        continue;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        unsigned value = 0;
        for (int i = 0; i < 3; ++i) {
          const auto digit = cursor_.peek();
          if (!digit || *digit < '0' || *digit > '7') break;
          value = value * 8 + (*digit - '0');
          cursor_.advance_one();
        }
        out.push_back(static_cast<char>(value & 0xFF));
        continue;
      }
      default: out.push_back(static_cast<char>(*escaped)); break;  // ( ) \ and any other byte
    }
    cursor_.advance_one();
  }
  lexeme.set_other(PSToken::string(std::move(out)));
  return Status::Token;
}

// Callers resume one byte after a failed string, so every "(" inside it may start another
// string. Reading all of them to the end again would be quadratic; instead, work out from this
// one reading which of them run into the end too. Every "(" inside the failed string is read
// from the same escape state by both readings, so a string from a "(" at depth k ends exactly
// where this reading first drops below depth k. The depth never again drops below the number
// of "(" still open at the end that precede a position, so:
// - a plain "(" fails exactly when it is still open at the end;
// - an escaped "(" read at depth k fails exactly when k equals the number of still-open "("
//   before it.
void SegmentedContentLexer::remember_unterminated_string(std::size_t start) {
  StringMemo& memo = string_memo_;
  memo.valid = true;
  memo.first = start;
  memo.unterminated.clear();
  std::size_t open_before = 0;
  for (const auto& [pos, depth] : escaped_parens_) {
    while (open_before < open_parens_.size() && open_parens_[open_before] < pos) {
      memo.unterminated.push_back(open_parens_[open_before++]);
    }
    if (depth == open_before) memo.unterminated.push_back(pos);
  }
  memo.unterminated.insert(memo.unterminated.end(), open_parens_.begin() + open_before,
                           open_parens_.end());
}

}  // namespace kordune
