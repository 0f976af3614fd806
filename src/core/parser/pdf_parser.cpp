#include "core/parser/pdf_parser.h"

#include <fmt/format.h>

#include "core/parser/parser_limits.h"

namespace kordune {

Result<PSToken> PDFParser::take_token() {
  if (!lookahead_.empty()) {
    PSToken token = std::move(lookahead_.back());
    lookahead_.pop_back();
    return token;
  }
  auto next = base_.next_token();
  if (!next) return fail(std::move(next).error());
  if (!*next) return fail(PdfError::unexpected_eof());
  return std::move((*next)->token);
}

bool PDFParser::read_ahead(PSToken& out) {
  if (!lookahead_.empty()) {
    out = std::move(lookahead_.back());
    lookahead_.pop_back();
    return true;
  }
  const std::size_t saved = base_.tell();
  auto next = base_.next_token();
  if (!next) {
    base_.set_pos(saved);
    return false;
  }
  if (!*next) return false;
  out = std::move((*next)->token);
  return true;
}

Result<PDFObject> PDFParser::parse_object() {
  auto token = take_token();
  if (!token) return fail(std::move(token).error());
  frames_.clear();
  return build(std::move(*token));
}

Result<PDFObject> PDFParser::token_to_object(PSToken token) {
  frames_.clear();
  return build(std::move(token));
}

Result<PDFObject::Array> PDFParser::parse_array() {
  frames_.clear();
  frames_.push_back(Frame{PDFObject(PDFObject::Array{}), {}, false});
  auto result = build(std::nullopt);
  if (!result) return fail(std::move(result).error());
  return std::move(*result->array_if());
}

Result<Dict> PDFParser::parse_dict() {
  frames_.clear();
  frames_.push_back(Frame{PDFObject(Dict{}), {}, false});
  auto result = build(std::nullopt);
  if (!result) return fail(std::move(result).error());
  return std::move(*result->dict_if());
}

Result<PDFObject> PDFParser::abandon(PdfError error) {
  frames_.clear();
  return fail(std::move(error));
}

Result<PDFObject> PDFParser::build(std::optional<PSToken> first) {
  std::optional<PSToken> pending = std::move(first);
  for (;;) {
    PSToken token;
    if (pending) {
      token = std::move(*pending);
      pending.reset();
    } else {
      auto next = take_token();
      if (!next) return abandon(std::move(next).error());
      token = std::move(*next);
    }

    PDFObject value;
    bool closed = false;
    if (!frames_.empty()) {
      Frame& top = frames_.back();
      if (top.container.is(PDFObject::Kind::Array)) {
        closed = token.is_keyword(KeywordId::ArrayEnd);
      } else if (!top.has_key) {
        if (token.is_keyword(KeywordId::DictEnd)) {
          closed = true;
        } else if (std::string* key = token.literal_if()) {
          top.key = std::move(*key);
          top.has_key = true;
          continue;
        } else {
          return abandon(PdfError::token_error(base_.tell(), "expected name as dict key"));
        }
      }
    }

    if (closed) {
      value = std::move(frames_.back().container);
      frames_.pop_back();
    } else if (token.is_keyword(KeywordId::ArrayStart) || token.is_keyword(KeywordId::DictStart)) {
      if (frames_.size() >= kMaxNestingDepth) {
        return abandon(PdfError::token_error(base_.tell(), kNestingTooDeepMessage));
      }
      if (token.is_keyword(KeywordId::ArrayStart)) {
        frames_.push_back(Frame{PDFObject(PDFObject::Array{}), {}, false});
      } else {
        frames_.push_back(Frame{PDFObject(Dict{}), {}, false});
      }
      continue;
    } else {
      auto scalar = scalar_to_object(std::move(token));
      if (!scalar) return abandon(std::move(scalar).error());
      value = std::move(*scalar);
    }

    if (frames_.empty()) return value;
    Frame& parent = frames_.back();
    if (PDFObject::Array* items = parent.container.array_if()) {
      items->push_back(std::move(value));
    } else {
      parent.container.dict_if()->set(std::move(parent.key), std::move(value));
      parent.key.clear();
      parent.has_key = false;
    }
  }
}

Result<PDFObject> PDFParser::scalar_to_object(PSToken token) {
  switch (token.kind()) {
    case PSToken::Kind::Int:
      return int_or_reference(*token.int_if());
    case PSToken::Kind::Real:
      return PDFObject(*token.real_if());
    case PSToken::Kind::Bool:
      return PDFObject(*token.bool_if());
    case PSToken::Kind::Literal:
      return PDFObject::name(std::move(*token.literal_if()));
    case PSToken::Kind::String:
      return PDFObject::string(std::move(*token.string_if()));
    case PSToken::Kind::Keyword:
      break;
    case PSToken::Kind::Array:
    case PSToken::Kind::Dict:
      return fail(PdfError::token_error(base_.tell(), "unexpected compound token"));
  }
  const Keyword& keyword = *token.keyword_if();
  switch (keyword.id()) {
    case KeywordId::True:
      return PDFObject(true);
    case KeywordId::False:
      return PDFObject(false);
    case KeywordId::Null:
      return PDFObject();
    case KeywordId::Unknown:
      // Bare words outside the vocabulary become names, one character per byte.
      return PDFObject::name(std::string(keyword.as_bytes()));
    default:
      return fail(PdfError::token_error(base_.tell(),
                                        fmt::format("unexpected keyword: {}", keyword.debug())));
  }
}

Result<PDFObject> PDFParser::int_or_reference(std::int64_t value) {
  PSToken first;
  if (!read_ahead(first)) return PDFObject(value);
  const std::int64_t* generation = first.int_if();
  if (!generation) {
    push_back(std::move(first));
    return PDFObject(value);
  }
  const std::int64_t genno = *generation;
  PSToken second;
  const bool have_second = read_ahead(second);
  if (have_second && second.is_keyword(KeywordId::R)) {
    // Both numbers keep their low 32 bits, unchecked, as the file wrote them.
    return PDFObject(PDFObjRef{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(genno)});
  }
  if (have_second) push_back(std::move(second));
  lookahead_.emplace_back(genno);  // g is read next, t2 after it
  return PDFObject(value);
}

}  // namespace kordune
