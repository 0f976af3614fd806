#include "core/parser/ps_stack_parser.h"

#include "core/parser/parser_limits.h"

namespace kordune {

Result<std::optional<PositionedToken>> PSStackParser::next_object() {
  while (results_head_ == results_.size()) {
    results_.clear();
    results_head_ = 0;
    auto next = base_.next_token();
    if (!next) return fail(std::move(next).error());
    if (!*next) return std::nullopt;
    KD_TRY_VOID(take(std::move(**next)));
    if (context_.empty()) {
      for (PositionedToken& item : stack_) results_.push_back(std::move(item));
      stack_.clear();
    }
  }
  PositionedToken first = std::move(results_[results_head_++]);
  return first;
}

Result<void> PSStackParser::take(PositionedToken item) {
  const PSToken& token = item.token;
  const Keyword* keyword = token.keyword_if();
  if (!keyword) {  // numbers, booleans, names and strings
    stack_.push_back(std::move(item));
    return {};
  }
  switch (keyword->id()) {
    case KeywordId::ArrayStart:
    case KeywordId::DictStart:
    case KeywordId::BraceOpen: {
      if (context_.size() >= kMaxNestingDepth) {
        // The value being built is given up; what follows is read as new input.
        context_.clear();
        stack_.clear();
        return fail(PdfError::token_error(item.pos, nesting_too_deep_message()));
      }
      const ContextKind kind = keyword->id() == KeywordId::ArrayStart  ? ContextKind::Array
                               : keyword->id() == KeywordId::DictStart ? ContextKind::Dict
                                                                       : ContextKind::Proc;
      open(item.pos, kind);
      break;
    }
    case KeywordId::ArrayEnd:
      close(ContextKind::Array);
      break;
    case KeywordId::DictEnd:
      close(ContextKind::Dict);
      break;
    case KeywordId::BraceClose:
      close(ContextKind::Proc);
      break;
    default:
      break;  // every other keyword, null included, is dropped
  }
  return {};
}

void PSStackParser::open(std::size_t pos, ContextKind kind) {
  context_.push_back(Context{pos, kind, std::move(stack_)});
  stack_ = {};
}

void PSStackParser::close(ContextKind kind) {
  // A closer that matches no open context is ignored.
  if (context_.empty() || context_.back().kind != kind) return;
  Context context = std::move(context_.back());
  context_.pop_back();
  PSToken value;
  if (kind == ContextKind::Dict) {
    value = make_dict(stack_);
  } else {
    PSToken::Array items;
    items.reserve(stack_.size());
    for (PositionedToken& item : stack_) items.push_back(std::move(item.token));
    value = PSToken(std::move(items));
  }
  stack_ = std::move(context.enclosing);
  stack_.push_back(PositionedToken{context.pos, std::move(value)});
}

PSToken PSStackParser::make_dict(std::vector<PositionedToken>& items) {
  // Literal-value pairs; a token that is not a literal where a key belongs is skipped, and a
  // literal with no value after it is dropped. A later duplicate key wins.
  PSToken::Dict dict;
  std::size_t i = 0;
  while (i < items.size()) {
    std::string* key = items[i].token.literal_if();
    if (!key || i + 1 >= items.size()) {
      ++i;
      continue;
    }
    dict.set(std::move(*key), std::move(items[i + 1].token));
    i += 2;
  }
  return PSToken(std::move(dict));
}

}  // namespace kordune
