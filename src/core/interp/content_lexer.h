// SegmentedContentLexer: cuts content-stream bytes, held as separate segments, into PSTokens.
//
// It never copies the segments and allocates nothing for numbers and named operators. A token
// that fails (an unterminated string, a malformed or too large number) is reported with its
// start; callers resume one byte after that start. Repeated resumption inside the same failed
// token stays linear: the lexer remembers which later string openers and digit runs inside it
// fail as well, so no byte range is rescanned once per failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/interp/segmented_cursor.h"
#include "core/parser/token.h"

namespace kordune {

// One token as the lexer read it. Numbers, booleans and named keywords are held inline, so
// reading them touches no heap and no variant; anything else is a PSToken in `other`.
struct Lexeme {
  enum class Kind : std::uint8_t { Int, Real, Bool, Keyword, Other };

  Kind kind = Kind::Int;
  std::int64_t int_value = 0;
  double real_value = 0.0;
  bool bool_value = false;
  KeywordId keyword = KeywordId::Unknown;  // Kind::Keyword: a named keyword
  PSToken other;  // Kind::Other: strings, names and keywords outside the vocabulary

  void set_int(std::int64_t v) {
    kind = Kind::Int;
    int_value = v;
  }
  void set_real(double v) {
    kind = Kind::Real;
    real_value = v;
  }
  void set_bool(bool v) {
    kind = Kind::Bool;
    bool_value = v;
  }
  void set_keyword(KeywordId id) {
    kind = Kind::Keyword;
    keyword = id;
  }
  void set_other(PSToken token) {
    kind = Kind::Other;
    other = std::move(token);
  }
  bool is_keyword() const {
    return kind == Kind::Keyword ||
           (kind == Kind::Other && other.kind() == PSToken::Kind::Keyword);
  }
  // The token as a PSToken; `other` is moved out.
  PSToken take_token() {
    switch (kind) {
      case Kind::Int: return PSToken(int_value);
      case Kind::Real: return PSToken(real_value);
      case Kind::Bool: return PSToken(bool_value);
      case Kind::Keyword: return PSToken(keyword);
      case Kind::Other: break;
    }
    return std::move(other);
  }
};

class SegmentedContentLexer {
 public:
  enum class Status : std::uint8_t { Token, End, Error };

  explicit SegmentedContentLexer(std::vector<SharedBytes> segments)
      : cursor_(std::move(segments)) {}

  // The next token: Token fills `start` (its global offset) and `lexeme`; End at the end of
  // the input; Error when the token beginning at error_start() cannot be read.
  Status next_lexeme(std::size_t& start, Lexeme& lexeme);
  // As next_lexeme, giving the token as a PSToken.
  Status next_token(std::size_t& start, PSToken& token);

  // After Error: where the failed token began, and the error itself (built on request).
  std::size_t error_start() const { return error_.start; }
  PdfError error() const;

  // The bytes of an inline image, read right after its "ID" keyword: one whitespace byte after
  // "ID" is skipped, the data run up to `marker` followed by whitespace or the end of the
  // input, and the marker and one whitespace byte after it are consumed. With the "EI" marker
  // one whitespace byte before it is the separator and is not data. Without a marker the data
  // run to the end of the input.
  std::vector<std::uint8_t> read_inline_data(std::string_view marker);

  std::size_t tell() const { return cursor_.tell(); }
  void set_pos(std::size_t pos) { cursor_.set_pos(pos); }
  std::size_t total_len() const { return cursor_.total_len(); }

 private:
  enum class ErrorKind : std::uint8_t { UnexpectedEof, InvalidNumber, InvalidInt };
  struct LexError {
    ErrorKind kind = ErrorKind::UnexpectedEof;
    std::size_t start = 0;
    std::size_t end = 0;  // end of the failed token's text (for InvalidInt messages)
  };

  // A digit run that failed as an integer: which of its suffixes fail too.
  struct IntOverflowMemo {
    std::size_t first = 0;  // first digit
    std::size_t end = 0;    // one past the last digit
    std::size_t tail_start = 0;     // end - 19: the last 19 digits form the tail
    std::size_t last_nonzero = 0;   // last nonzero digit before the tail, if any
    bool has_nonzero = false;
    std::uint64_t tail = 0;  // value of the last 19 digits
    bool valid = false;
  };

  // A literal string that ran into the end of the input: the sorted positions of the "("
  // bytes inside it whose own string runs into the end as well.
  struct StringMemo {
    std::size_t first = 0;
    std::vector<std::size_t> unterminated;
    bool valid = false;
  };

  Status fail(ErrorKind kind, std::size_t start, std::size_t end = 0) {
    error_ = LexError{kind, start, end};
    return Status::Error;
  }

  void skip_whitespace_and_comments();
  Status parse_number(std::size_t start, Lexeme& lexeme);
  Status number_from_text(std::size_t start, bool negative, Lexeme& lexeme);
  Status integer_overflow(std::size_t start, std::size_t first_digit);
  bool lookup_int_memo(std::size_t start, Lexeme& lexeme, Status& status);
  void parse_keyword(Lexeme& lexeme);
  void parse_keyword_across_segments(std::string collected, Lexeme& lexeme);
  Status parse_literal_string(std::size_t start, Lexeme& lexeme);
  void remember_unterminated_string(std::size_t start);
  Status parse_hex_string(std::size_t start, Lexeme& lexeme);
  void parse_name(Lexeme& lexeme);

  SegmentedCursor cursor_;
  LexError error_;
  IntOverflowMemo int_memo_;
  StringMemo string_memo_;
  // Scratch of the literal-string reader, kept to reuse its capacity.
  std::vector<std::size_t> open_parens_;
  std::vector<std::pair<std::size_t, std::size_t>> escaped_parens_;  // (position, depth)
};

}  // namespace kordune
