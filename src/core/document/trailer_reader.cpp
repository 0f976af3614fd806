#include "core/document/trailer_reader.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "core/parser/pdf_parser.h"
#include "core/parser/ps_base_parser.h"

namespace kordune {
namespace {

bool is_keyword(const TokenView& token, KeywordId id) {
  return token.kind == PSToken::Kind::Keyword && token.keyword == id;
}

// Where the value just read at `at` ends. An integer makes the parser read up to two tokens
// ahead (for "N G R"), so its own end is found by reading that one token again; every other
// value ends where the parser stopped.
std::size_t value_end(std::span<const std::uint8_t> bytes, std::size_t at, const PDFObject& value,
                      std::size_t parser_end) {
  if (value.kind() != PDFObject::Kind::Int) return parser_end;
  PSBaseParser token(bytes);
  token.set_pos(at);
  TokenView view;
  (void)token.scan(view);
  return token.tell();
}

// Where a trailer broken off by `error` ends: a token that ran out at the bound (a string that
// never closed) took everything up to it; any other breaks the trailer off where it starts.
std::size_t end_of_break(const PdfError& error, std::size_t bound, std::size_t token_at) {
  return error.kind() == PdfError::Kind::UnexpectedEof ? bound : token_at;
}

// The position an integer /Prev or /XRefStm names, counted from `base`.
std::optional<std::size_t> linked_position(const PDFObject& value, std::size_t base) {
  const std::int64_t* offset = value.int_if();
  if (offset == nullptr || *offset < 0) return std::nullopt;
  const auto n = static_cast<std::uint64_t>(*offset);
  if (n > std::numeric_limits<std::size_t>::max() - base) return std::nullopt;
  return base + static_cast<std::size_t>(n);
}

}  // namespace

TrailerRead read_trailer(std::span<const std::uint8_t> file, std::size_t at, std::size_t bound,
                         std::optional<std::size_t> links_base) {
  bound = std::min(bound, file.size());
  at = std::min(at, bound);
  TrailerRead read{std::nullopt, false, at, at, at, at};
  const auto done = [&](std::size_t end, std::size_t reached, std::size_t break_at,
                        std::optional<std::size_t> syntax_end = std::nullopt) {
    read.end = end;
    read.break_at = std::min(end, break_at);
    read.syntax_end = std::max(read.break_at, syntax_end.value_or(read.break_at));
    read.reached = std::max({read.reached, end, reached});
    return std::move(read);
  };
  const auto broken = [&](const PdfError& error, std::size_t token_at, std::size_t reached) {
    return done(end_of_break(error, bound, token_at), reached, token_at);
  };
  std::span<const std::uint8_t> bytes = file.first(bound);
  PSBaseParser tokens(bytes);
  tokens.set_pos(at);
  TokenView token;
  auto first = tokens.scan(token);
  if (!first || !*first || !is_keyword(token, KeywordId::DictStart)) {
    return done(at, tokens.tell(), at);
  }
  read.dict.emplace();
  for (;;) {
    auto found = tokens.scan(token);
    if (!found) return broken(found.error(), tokens.token_pos(), tokens.tell());
    if (!*found) return done(bound, bound, bound);
    if (is_keyword(token, KeywordId::DictEnd)) {
      read.closed = true;
      return done(tokens.tell(), tokens.tell(), tokens.tell());
    }
    if (token.kind != PSToken::Kind::Literal) {
      const bool keyword = token.kind == PSToken::Kind::Keyword;
      return done(token.pos, tokens.tell(), token.pos,
                  keyword ? token.pos : tokens.tell());
    }
    std::string key(token.text);
    const std::size_t value_at = tokens.tell();
    PDFParser parser(bytes.subspan(value_at));
    Result<PDFObject> value = parser.parse_object();
    if (!value) {
      // The token that failed is the last one the parser read (it reads ahead only past numbers).
      return broken(value.error(), value_at + parser.base().token_pos(), value_at + parser.tell());
    }
    const std::size_t next = value_end(bytes, value_at, *value, value_at + parser.tell());
    read.reached = std::max(read.reached, value_at + parser.tell());
    if (links_base && (key == "Prev" || key == "XRefStm")) {
      std::optional<std::size_t> linked = linked_position(*value, *links_base);
      if (linked && *linked > next && *linked < bound) {
        bound = *linked;
        bytes = file.first(bound);
        tokens = PSBaseParser(bytes);
      }
    }
    read.dict->set(std::move(key), std::move(*value));
    tokens.set_pos(next);
  }
}

}  // namespace kordune
