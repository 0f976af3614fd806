/*
 * Builds PDF objects from tokens, keeping the open arrays and dictionaries on an explicit stack,
 * frames_. The public entry points prepare that stack and call build, which pushes a frame for an
 * opening token, pops one for a closing token and attaches finished values to the frame below.
 * Tokens come from lookahead_ first and from the tokenizer once that is empty. An integer may read
 * two tokens further to see whether it starts a reference, and what it does not use goes back to
 * lookahead_.
 */
#include "core/parser/pdf_parser.h"

#include <fmt/format.h>

#include "core/parser/parser_limits.h"

namespace kordune {

// Sets only the fields that belong to the token's kind; the others keep their old values. The text
// points into held_, so it is valid only until held_ is replaced.
void PDFParser::view_held(TokenView& out) const {
  out.kind = held_.kind();
  switch (out.kind) {
    case PSToken::Kind::Int: out.int_value = *held_.int_if(); break;
    case PSToken::Kind::Real: out.real_value = *held_.real_if(); break;
    case PSToken::Kind::Bool: out.bool_value = *held_.bool_if(); break;
    case PSToken::Kind::Literal: out.text = *held_.literal_if(); break;
    case PSToken::Kind::String: out.text = *held_.string_if(); break;
    case PSToken::Kind::Keyword:
      out.keyword = held_.keyword_if()->id();
      out.text = held_.keyword_if()->as_bytes();
      break;
    case PSToken::Kind::Array:
    case PSToken::Kind::Dict: break;
  }
}

Result<bool> PDFParser::next_view(TokenView& out) {
  if (lookahead_.empty()) return base_.scan(out);
  // The token moves to held_ before the pop because the view would otherwise point into a
  // destroyed element.
  held_ = std::move(lookahead_.back());
  lookahead_.pop_back();
  view_held(out);
  return true;
}

Result<void> PDFParser::take_view(TokenView& out) {
  auto found = next_view(out);
  if (!found) return fail(std::move(found).error());
  if (!*found) return fail(PdfError::unexpected_eof());
  return {};
}

bool PDFParser::read_ahead(TokenView& out) {
  // Only the tokenizer can fail here, since taking a pushed-back token succeeds, so restoring its
  // position undoes the whole step.
  const std::size_t saved = base_.tell();
  auto found = next_view(out);
  if (!found) {
    base_.set_pos(saved);
    return false;
  }
  return *found;
}

Result<PDFObject> PDFParser::parse_object() {
  TokenView token;
  KD_TRY_VOID(take_view(token));
  // With no frame open, build returns as soon as the first value is complete.
  frames_.clear();
  return build(&token);
}

Result<PDFObject> PDFParser::token_to_object(PSToken token) {
  held_ = std::move(token);
  TokenView view;
  view_held(view);
  frames_.clear();
  return build(&view);
}

Result<PDFObject::Array> PDFParser::parse_array() {
  frames_.clear();
  // This frame stands for the "[" already read, so build returns when the matching "]" arrives.
  // The result is then this very container, which is why array_if can be dereferenced unchecked.
  frames_.push_back(Frame{PDFObject(PDFObject::Array{}), {}, false});
  auto result = build(nullptr);
  if (!result) return fail(std::move(result).error());
  return std::move(*result->array_if());
}

Result<Dict> PDFParser::parse_dict() {
  frames_.clear();
  frames_.push_back(Frame{PDFObject(Dict{}), {}, false});
  auto result = build(nullptr);
  if (!result) return fail(std::move(result).error());
  return std::move(*result->dict_if());
}

Result<PDFObject> PDFParser::abandon(PdfError error) {
  frames_.clear();
  return fail(std::move(error));
}

namespace {
bool is_keyword(const TokenView& token, KeywordId id) {
  return token.kind == PSToken::Kind::Keyword && token.keyword == id;
}
}  // namespace

Result<PDFObject> PDFParser::build(const TokenView* first) {
  TokenView scanned;
  for (;;) {
    const TokenView* token = first;
    // The given token serves the first round only; later rounds read their own.
    first = nullptr;
    if (!token) {
      auto taken = take_view(scanned);
      if (!taken) return abandon(std::move(taken).error());
      token = &scanned;
    }

    bool closed = false;
    if (!frames_.empty()) {
      Frame& top = frames_.back();
      // Only the closing token of the innermost container counts. In an array ">>" falls through
      // to scalar_to_object and is an error, and so is ">>" after a key without a value, as in "<<
      // /A >>".
      if (top.container.is(PDFObject::Kind::Array)) {
        closed = is_keyword(*token, KeywordId::ArrayEnd);
      } else if (!top.has_key) {
        if (is_keyword(*token, KeywordId::DictEnd)) {
          closed = true;
        } else if (token->kind == PSToken::Kind::Literal) {
          // The key is copied because the next read may overwrite the buffer that the text views.
          top.key.assign(token->text);
          top.has_key = true;
          continue;
        } else {
          return abandon(PdfError::token_error(base_.tell(), "expected name as dict key"));
        }
      }
    }

    if (closed) {
      PDFObject done = std::move(frames_.back().container);
      frames_.pop_back();
      if (frames_.empty()) return done;
      attach(std::move(done));
    } else if (is_keyword(*token, KeywordId::ArrayStart) ||
               is_keyword(*token, KeywordId::DictStart)) {
      // The frame opened by parse_array or parse_dict counts too. With 512 frames open, one more
      // opening token fails.
      if (frames_.size() >= kMaxNestingDepth) {
        return abandon(PdfError::token_error(base_.tell(), nesting_too_deep_message()));
      }
      if (token->keyword == KeywordId::ArrayStart) {
        frames_.push_back(Frame{PDFObject(PDFObject::Array{}), {}, false});
      } else {
        frames_.push_back(Frame{PDFObject(Dict{}), {}, false});
      }
    } else {
      auto scalar = scalar_to_object(*token);
      if (!scalar) return abandon(std::move(scalar).error());
      if (frames_.empty()) return scalar;
      attach(std::move(*scalar));
    }
  }
}

void PDFParser::attach(PDFObject&& value) {
  Frame& parent = frames_.back();
  if (PDFObject::Array* items = parent.container.array_if()) {
    items->push_back(std::move(value));
  } else {
    parent.container.dict_if()->set(std::move(parent.key), std::move(value));
    // A moved-from string has unspecified contents, so it is cleared before reuse. Resetting
    // has_key makes the next token a key or the closing ">>".
    parent.key.clear();
    parent.has_key = false;
  }
}

Result<PDFObject> PDFParser::scalar_to_object(const TokenView& token) {
  switch (token.kind) {
    case PSToken::Kind::Int:
      return int_or_reference(token.int_value);
    case PSToken::Kind::Real:
      return PDFObject(token.real_value);
    case PSToken::Kind::Bool:
      return PDFObject(token.bool_value);
    case PSToken::Kind::Literal:
      return PDFObject::name(std::string(token.text));
    case PSToken::Kind::String:
      return PDFObject::string(std::string(token.text));
    case PSToken::Kind::Keyword:
      break;
    case PSToken::Kind::Array:
    case PSToken::Kind::Dict:
      return fail(PdfError::token_error(base_.tell(), "unexpected compound token"));
  }
  switch (token.keyword) {
    // The tokenizer delivers true and false as Bool tokens, so these two cases serve keyword
    // tokens handed in by a caller.
    case KeywordId::True:
      return PDFObject(true);
    case KeywordId::False:
      return PDFObject(false);
    case KeywordId::Null:
      return PDFObject();
    case KeywordId::Unknown:
      // Bare words outside the vocabulary become names, one character per byte.
      return PDFObject::name(std::string(token.text));
    default:
      return fail(PdfError::token_error(
          base_.tell(), fmt::format("unexpected keyword: {}", Keyword::variant_name(token.keyword))));
  }
}

Result<PDFObject> PDFParser::int_or_reference(std::int64_t value) {
  TokenView first;
  if (!read_ahead(first)) return PDFObject(value);
  if (first.kind != PSToken::Kind::Int) {
    // to_token makes an owned copy, needed because the view's text does not outlive later reads.
    push_back(first.to_token());
    return PDFObject(value);
  }
  const std::int64_t genno = first.int_value;
  TokenView second;
  const bool have_second = read_ahead(second);
  if (have_second && is_keyword(second, KeywordId::R)) {
    // A number outside what object and generation numbers can be names no object: the
    // reference reads as null, never as the object its low bits would name.
    if (!fits_object_number(value) || !fits_object_number(genno)) return PDFObject();
    return PDFObject(PDFObjRef{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(genno)});
  }
  // Pushed in reverse, as the last one pushed is taken first. In "1 2 3 R" the 1 reads 2 and 3,
  // finds no R and returns them; the next call takes 2, then 3, then scans R and yields the
  // reference 2 3 R.
  if (have_second) push_back(second.to_token());
  lookahead_.emplace_back(genno);  // g is read next, t2 after it
  return PDFObject(value);
}

}  // namespace kordune
