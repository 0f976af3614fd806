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
  TrailerRead read{std::nullopt, false, at};
  std::span<const std::uint8_t> bytes = file.first(bound);
  PSBaseParser tokens(bytes);
  tokens.set_pos(at);
  TokenView token;
  auto first = tokens.scan(token);
  if (!first || !*first || !is_keyword(token, KeywordId::DictStart)) return read;
  Dict& dict = read.dict.emplace();
  for (;;) {
    const std::size_t key_at = tokens.tell();
    auto found = tokens.scan(token);
    if (!found) {
      // A key that does not read (a string that never closes, say) took what it read.
      read.end = std::max(tokens.tell(), key_at);
      return read;
    }
    if (!*found) {
      read.end = bound;
      return read;
    }
    if (is_keyword(token, KeywordId::DictEnd)) {
      read.closed = true;
      read.end = tokens.tell();
      return read;
    }
    if (token.kind != PSToken::Kind::Literal) {
      read.end = token.pos;
      return read;
    }
    std::string key(token.text);
    const std::size_t value_at = tokens.tell();
    PDFParser parser(bytes.subspan(value_at));
    Result<PDFObject> value = parser.parse_object();
    if (!value) {
      // The value breaks the trailer off: one that ran to the bound (a string that never closed)
      // took everything, one that met a keyword or a bad token took nothing.
      const bool ran_out = value.error().kind() == PdfError::Kind::UnexpectedEof;
      read.end = ran_out ? bound : value_at;
      return read;
    }
    const std::size_t next = value_end(bytes, value_at, *value, value_at + parser.tell());
    if (links_base && (key == "Prev" || key == "XRefStm")) {
      std::optional<std::size_t> linked = linked_position(*value, *links_base);
      if (linked && *linked > next && *linked < bound) {
        bound = *linked;
        bytes = file.first(bound);
        tokens = PSBaseParser(bytes);
      }
    }
    dict.set(std::move(key), std::move(*value));
    tokens.set_pos(next);
  }
}

}  // namespace kordune
