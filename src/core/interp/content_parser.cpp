#include "core/interp/content_parser.h"

#include <algorithm>

#include "core/parser/parser_limits.h"

namespace kordune {
namespace {

std::vector<SharedBytes> share_all(std::vector<std::vector<std::uint8_t>> streams) {
  std::vector<SharedBytes> shared;
  shared.reserve(streams.size());
  for (auto& stream : streams) shared.push_back(SharedBytes::from_vector(std::move(stream)));
  return shared;
}

// Pairs of a name and the token after it; a later duplicate replaces the earlier entry, and
// anything else in key position, or a name with nothing after it, is dropped.
template <class Range, class Project>
PSToken::Dict build_dict(Range& tokens, Project token_of) {
  PSToken::Dict dict;
  auto it = tokens.begin();
  while (it != tokens.end()) {
    PSToken* key = token_of(*it);
    ++it;
    if (!key || !key->literal_if() || it == tokens.end()) continue;
    if (PSToken* value = token_of(*it)) dict.set(std::move(*key->literal_if()), std::move(*value));
    ++it;
  }
  return dict;
}

// The bytes that end an inline image's data: "~>" for ASCII85 data, "EI" otherwise.
std::string_view inline_image_end_marker(const PSToken::Dict& dict) {
  const PSToken* filter = dict.get("F");
  if (!filter) filter = dict.get("Filter");
  const std::string* name = nullptr;
  if (filter) {
    name = filter->literal_if();
    if (const auto* array = filter->array_if(); array && !array->empty()) {
      name = array->front().literal_if();
    }
  }
  if (name && (*name == "A85" || *name == "ASCII85Decode")) return "~>";
  return "EI";
}

}  // namespace

PDFContentParser::PDFContentParser(std::vector<std::vector<std::uint8_t>> streams)
    : PDFContentParser(share_all(std::move(streams))) {}

PDFContentParser::PDFContentParser(std::vector<SharedBytes> streams) : lexer_(std::move(streams)) {
  total_len_ = lexer_.total_len();
}

std::optional<ContentToken> PDFContentParser::next() {
  auto item = next_with_pos();
  if (!item) return std::nullopt;
  return std::move(item->second);
}

std::optional<std::pair<std::size_t, ContentToken>> PDFContentParser::take_pending() {
  if (pending_next_ >= pending_.size()) return std::nullopt;
  Entry& entry = pending_[pending_next_++];
  std::optional<std::pair<std::size_t, ContentToken>> out(
      std::in_place, entry.pos, std::move(entry.token));
  if (pending_next_ == pending_.size()) {
    pending_.clear();
    pending_next_ = 0;
  }
  return out;
}

void PDFContentParser::flush_operands_to_pending() {
  // pending_ is empty whenever tokens are read, so the operands can simply change places.
  std::swap(pending_, operand_stack_);
  pending_next_ = 0;
}

std::optional<std::pair<std::size_t, ContentToken>> PDFContentParser::next_with_pos() {
  if (auto out = take_pending()) return out;
  std::size_t start = 0;
  PSToken token;
  for (;;) {
    const auto status = lexer_.next_token(start, token);
    if (status == SegmentedContentLexer::Status::Error) {
      // Resume one byte after the start of the token that failed.
      pos_ = std::max(pos_, lexer_.error_start() + 1);
      lexer_.set_pos(std::min(pos_, total_len_));
      continue;
    }
    if (status == SegmentedContentLexer::Status::End) {
      contexts_.clear();
      dropped_depth_ = 0;
      flush_operands_to_pending();
      return take_pending();
    }
    const std::size_t old = pos_;
    pos_ = lexer_.tell();
    if (pos_ <= old && old < total_len_) {
      pos_ = old + 1;  // no progress: step over one byte
      lexer_.set_pos(pos_);
    }
    if (token.kind() == PSToken::Kind::Keyword) {
      if (const Keyword* kw = token.keyword_if();
          kw->is(KeywordId::ID) && in_inline_dict_) {
        return read_inline_image(start);
      }
      if (handle_keyword(start, token)) return take_pending();
    } else {
      push_value(start, std::move(token));
    }
  }
}

bool PDFContentParser::handle_keyword(std::size_t start, PSToken& token) {
  const Keyword& keyword = *token.keyword_if();
  switch (keyword.id()) {
    case KeywordId::ArrayStart: open_context(ContextKind::Array, start); return false;
    case KeywordId::DictStart: open_context(ContextKind::Dict, start); return false;
    case KeywordId::BraceOpen: open_context(ContextKind::Proc, start); return false;
    case KeywordId::ArrayEnd: close_context(ContextKind::Array); return false;
    case KeywordId::DictEnd: close_context(ContextKind::Dict); return false;
    case KeywordId::BraceClose: close_context(ContextKind::Proc); return false;
    case KeywordId::BI:
      in_inline_dict_ = true;
      operand_stack_.clear();
      return false;
    case KeywordId::EI:
      return false;  // normally consumed as the end of the image data
    default: break;
  }
  if (in_inline_dict_ && !in_container()) {
    operand_stack_.push_back(Entry{start, ContentToken::operand(std::move(token))});
    return false;
  }
  if (in_container()) {
    push_value(start, std::move(token));
    return false;
  }
  flush_operands_to_pending();
  pending_.push_back(Entry{start, ContentToken::keyword(std::move(*token.keyword_if()))});
  return true;
}

void PDFContentParser::open_context(ContextKind kind, std::size_t start) {
  if (dropped_depth_ > 0 || contexts_.size() >= kMaxNestingDepth) {
    ++dropped_depth_;
    return;
  }
  contexts_.push_back(Context{kind, start, {}});
}

void PDFContentParser::close_context(ContextKind kind) {
  if (dropped_depth_ > 0) {
    --dropped_depth_;
    return;
  }
  if (contexts_.empty()) return;  // unbalanced closer
  Context context = std::move(contexts_.back());
  contexts_.pop_back();
  if (context.kind != kind) return;  // mismatched: dropped with its contents
  PSToken value = context.kind == ContextKind::Dict
                      ? PSToken(build_dict(context.items, [](PSToken& t) { return &t; }))
                      : PSToken(std::move(context.items));
  push_value(context.start, std::move(value));
}

void PDFContentParser::push_value(std::size_t start, PSToken value) {
  if (dropped_depth_ > 0) return;
  if (!contexts_.empty()) {
    contexts_.back().items.push_back(std::move(value));
    return;
  }
  operand_stack_.push_back(Entry{start, ContentToken::operand(std::move(value))});
}

std::optional<std::pair<std::size_t, ContentToken>> PDFContentParser::read_inline_image(
    std::size_t start) {
  in_inline_dict_ = false;
  InlineImage image;
  image.dict = build_dict(operand_stack_, [](Entry& e) -> PSToken* {
    return e.token.operand_if();
  });
  operand_stack_.clear();
  image.data = lexer_.read_inline_data(inline_image_end_marker(image.dict));
  pos_ = lexer_.tell();
  return std::optional<std::pair<std::size_t, ContentToken>>(
      std::in_place, start, ContentToken::inline_image(std::move(image)));
}

}  // namespace kordune
