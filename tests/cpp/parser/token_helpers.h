// Helpers shared by the parser tests: token constructors and "read everything" drivers.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/parser/ps_base_parser.h"

namespace kordune {

// Readable failure messages.
inline void PrintTo(const PSToken& token, std::ostream* os) {
  // The case just matched guarantees that the accessor it dereferences is not null. There is no
  // default, so a kind added later prints nothing until it gets a case.
  switch (token.kind()) {
    case PSToken::Kind::Int: *os << "Int(" << *token.int_if() << ")"; break;
    case PSToken::Kind::Real: *os << "Real(" << *token.real_if() << ")"; break;
    case PSToken::Kind::Bool: *os << (*token.bool_if() ? "true" : "false"); break;
    case PSToken::Kind::Literal: *os << "/" << *token.literal_if(); break;
    case PSToken::Kind::Keyword: *os << token.keyword_if()->debug(); break;
    case PSToken::Kind::String: *os << "String(" << *token.string_if() << ")"; break;
    case PSToken::Kind::Array:
      *os << "[";
      // Nested values recurse, and a blank follows each item: [1 [2]] prints as "[Int(1) [Int(2) ]
      // ]".
      for (const PSToken& item : *token.array_if()) {
        PrintTo(item, os);
        *os << " ";
      }
      *os << "]";
      break;
    case PSToken::Kind::Dict:
      *os << "<<";
      for (const auto& [key, value] : *token.dict_if()) {
        *os << " /" << key << " ";
        PrintTo(value, os);
      }
      *os << " >>";
      break;
  }
}
// gtest finds these overloads by argument-dependent lookup, so they belong in the namespace of the
// token types. A 5 at offset 2 prints as "2:Int(5)".
inline void PrintTo(const PositionedToken& t, std::ostream* os) {
  *os << t.pos << ":";
  PrintTo(t.token, os);
}

}  // namespace kordune

namespace kordune::testing {

// The parameter type settles which PSToken constructor runs; a bare int literal could convert
// equally well to an integer, a double or a bool.
inline PSToken Int(std::int64_t v) { return PSToken(v); }
inline PSToken Real(double v) { return PSToken(v); }
inline PSToken Bool(bool v) { return PSToken(v); }
inline PSToken Lit(std::string name) { return PSToken::literal(std::move(name)); }
inline PSToken Str(std::string bytes) { return PSToken::string(std::move(bytes)); }
inline PSToken Kw(KeywordId id) { return PSToken(id); }
inline PSToken Word(std::string_view bytes) { return PSToken(Keyword::unknown(bytes)); }

// Every token of `input` up to the end or the first error (reported as its display text).
struct Scan {
  // Tokens read before an error stay here, so a test can check both.
  std::vector<PositionedToken> tokens;
  std::string error;  // empty when the data ended cleanly
};

inline Scan scan_all(std::string_view input) {
  PSBaseParser parser(input);
  Scan scan;
  for (;;) {
    auto next = parser.next_token();
    if (!next) {
      scan.error = next.error().message();
      return scan;
    }
    // An empty optional is the end of the data, and `error` is then still empty.
    if (!*next) return scan;
    scan.tokens.push_back(std::move(**next));
  }
}

}  // namespace kordune::testing
