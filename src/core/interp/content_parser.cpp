#include "core/interp/content_parser.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "core/parser/parser_limits.h"

namespace kordune {
namespace {

using Positioned = std::optional<std::pair<std::size_t, ContentToken>>;

std::vector<SharedBytes> share_all(std::vector<std::vector<std::uint8_t>> streams) {
  std::vector<SharedBytes> shared;
  shared.reserve(streams.size());
  for (auto& stream : streams) shared.push_back(SharedBytes::from_vector(std::move(stream)));
  return shared;
}

// Pairs of a name and the token after it; a later duplicate replaces the earlier entry, and
// anything else in key position, or a name with nothing after it, is dropped.
PSToken::Dict build_dict(std::vector<PSToken>& tokens) {
  PSToken::Dict dict;
  auto it = tokens.begin();
  while (it != tokens.end()) {
    std::string* key = it->literal_if();
    ++it;
    if (!key || it == tokens.end()) continue;
    dict.set(std::move(*key), std::move(*it));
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

template <std::size_t I, class... Args>
void emplace_token(Positioned& out, std::size_t pos, Args&&... args) {
  out.emplace(std::piecewise_construct, std::forward_as_tuple(pos),
              std::forward_as_tuple(std::in_place_index<I>, std::forward<Args>(args)...));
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

inline void PDFContentParser::push_entry(std::vector<Entry>& entries, std::size_t start,
                                         bool is_operator) {
  // Filled in place: building the entry aside and copying it stalls on the partial writes.
  Entry& entry = entries.emplace_back();
  entry.pos = start;
  entry.kind = lexeme_.kind;
  entry.is_operator = is_operator;
  switch (lexeme_.kind) {
    case Lexeme::Kind::Int: entry.int_value = lexeme_.int_value; break;
    case Lexeme::Kind::Real: entry.real_value = lexeme_.real_value; break;
    case Lexeme::Kind::Bool: entry.bool_value = lexeme_.bool_value; break;
    case Lexeme::Kind::Keyword: entry.keyword = lexeme_.keyword; break;
    case Lexeme::Kind::Other:
      entry.heavy = heavy_.size();
      heavy_.push_back(std::move(lexeme_.other));
      break;
  }
}

PSToken PDFContentParser::token_of(Entry& entry) {
  switch (entry.kind) {
    case Lexeme::Kind::Int: return PSToken(entry.int_value);
    case Lexeme::Kind::Real: return PSToken(entry.real_value);
    case Lexeme::Kind::Bool: return PSToken(entry.bool_value);
    case Lexeme::Kind::Keyword: return PSToken(entry.keyword);
    case Lexeme::Kind::Other: break;
  }
  return std::move(heavy_[entry.heavy]);
}

std::optional<std::pair<std::size_t, ContentToken>> PDFContentParser::take_pending() {
  Positioned out;
  if (pending_next_ >= pending_.size()) return out;
  Entry& entry = pending_[pending_next_++];
  switch (entry.kind) {
    case Lexeme::Kind::Int: emplace_token<0>(out, entry.pos, entry.int_value); break;
    case Lexeme::Kind::Real: emplace_token<0>(out, entry.pos, entry.real_value); break;
    case Lexeme::Kind::Bool: emplace_token<0>(out, entry.pos, entry.bool_value); break;
    case Lexeme::Kind::Keyword:
      if (entry.is_operator) {
        emplace_token<1>(out, entry.pos, entry.keyword);
      } else {
        emplace_token<0>(out, entry.pos, entry.keyword);
      }
      break;
    case Lexeme::Kind::Other: {
      PSToken& token = heavy_[entry.heavy];
      if (entry.is_operator) {
        emplace_token<1>(out, entry.pos, std::move(*token.keyword_if()));
      } else {
        emplace_token<0>(out, entry.pos, std::move(token));
      }
      break;
    }
  }
  if (pending_next_ == pending_.size()) {
    // Nothing else refers to heavy_: operands are read only after pending_ is handed out.
    pending_.clear();
    pending_next_ = 0;
    heavy_.clear();
  }
  return out;
}

void PDFContentParser::clear_operands() {
  // pending_ is empty whenever tokens are read, so all of heavy_ belongs to the operands.
  operand_stack_.clear();
  heavy_.clear();
}

void PDFContentParser::flush_operands_to_pending() {
  // pending_ is empty whenever tokens are read, so the operands can simply change places.
  std::swap(pending_, operand_stack_);
  pending_next_ = 0;
}

std::optional<std::pair<std::size_t, ContentToken>> PDFContentParser::next_with_pos() {
  if (auto out = take_pending()) return out;
  for (;;) {
    std::size_t start = 0;
    const auto status = lexer_.next_lexeme(start, lexeme_);
    if (status == SegmentedContentLexer::Status::Error) {
      // Resume one byte after the start of the token that failed.
      pos_ = std::max(pos_, lexer_.error_start() + 1);
      lexer_.set_pos(std::min(pos_, total_len_));
      continue;
    }
    if (status == SegmentedContentLexer::Status::End) {
      for (std::size_t i = 0; i < depth_; ++i) contexts_[i].items.clear();
      depth_ = 0;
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
    if (!lexeme_.is_keyword()) {
      push_lexeme_value(start);
      continue;
    }
    const KeywordId id =
        lexeme_.kind == Lexeme::Kind::Keyword ? lexeme_.keyword : KeywordId::Unknown;
    if (id == KeywordId::ID && in_inline_dict_) return read_inline_image(start);
    if (handle_keyword(start, id)) return take_pending();
  }
}

bool PDFContentParser::handle_keyword(std::size_t start, KeywordId id) {
  switch (id) {
    case KeywordId::ArrayStart: open_context(ContextKind::Array, start); return false;
    case KeywordId::DictStart: open_context(ContextKind::Dict, start); return false;
    case KeywordId::BraceOpen: open_context(ContextKind::Proc, start); return false;
    case KeywordId::ArrayEnd: close_context(ContextKind::Array); return false;
    case KeywordId::DictEnd: close_context(ContextKind::Dict); return false;
    case KeywordId::BraceClose: close_context(ContextKind::Proc); return false;
    case KeywordId::BI:
      in_inline_dict_ = true;
      clear_operands();
      return false;
    case KeywordId::EI:
      return false;  // normally consumed as the end of the image data
    default: break;
  }
  if (in_inline_dict_ || in_container()) {
    // A value: inside BI ... ID, or nested in a container.
    push_lexeme_value(start);
    return false;
  }
  flush_operands_to_pending();
  push_entry(pending_, start, true);
  return true;
}

void PDFContentParser::open_context(ContextKind kind, std::size_t start) {
  if (dropped_depth_ > 0 || depth_ >= kMaxNestingDepth) {
    ++dropped_depth_;
    return;
  }
  if (depth_ == contexts_.size()) contexts_.emplace_back();
  Context& context = contexts_[depth_++];
  context.kind = kind;
  context.start = start;
}

void PDFContentParser::close_context(ContextKind kind) {
  if (dropped_depth_ > 0) {
    --dropped_depth_;
    return;
  }
  if (depth_ == 0) return;  // unbalanced closer
  Context& context = contexts_[--depth_];
  if (context.kind != kind) {  // mismatched: dropped with its contents
    context.items.clear();
    return;
  }
  PSToken value;
  if (context.kind == ContextKind::Dict) {
    value = PSToken(build_dict(context.items));
  } else {
    // One allocation of the exact size; the context keeps its buffer for the next container.
    PSToken::Array items;
    items.reserve(context.items.size());
    std::move(context.items.begin(), context.items.end(), std::back_inserter(items));
    value = PSToken(std::move(items));
  }
  context.items.clear();
  push_value(context.start, std::move(value));
}

// Operands are held until their operator arrives and container items until the container
// closes; held values take ten to twenty times the bytes they were written in, so a run without
// an operator, or an endless array, is bounded. The interpreter keeps only the last operands
// anyway, so dropping a run that long loses nothing a real page uses.
constexpr std::size_t kMaxHeldOperands = std::size_t{1} << 16;
constexpr std::size_t kMaxContainerItems = std::size_t{1} << 20;

void PDFContentParser::make_room_for_operand() {
  if (operand_stack_.size() >= kMaxHeldOperands) clear_operands();
}

void PDFContentParser::push_lexeme_value(std::size_t start) {
  if (dropped_depth_ > 0) return;
  if (depth_ > 0) {
    std::vector<PSToken>& items = contexts_[depth_ - 1].items;
    if (items.size() >= kMaxContainerItems) return;
    switch (lexeme_.kind) {
      case Lexeme::Kind::Int: items.emplace_back(lexeme_.int_value); break;
      case Lexeme::Kind::Real: items.emplace_back(lexeme_.real_value); break;
      case Lexeme::Kind::Bool: items.emplace_back(lexeme_.bool_value); break;
      case Lexeme::Kind::Keyword: items.emplace_back(lexeme_.keyword); break;
      case Lexeme::Kind::Other: items.push_back(std::move(lexeme_.other)); break;
    }
    return;
  }
  make_room_for_operand();
  push_entry(operand_stack_, start, false);
}

void PDFContentParser::push_value(std::size_t start, PSToken value) {
  if (dropped_depth_ > 0) return;
  if (depth_ > 0) {
    std::vector<PSToken>& items = contexts_[depth_ - 1].items;
    if (items.size() < kMaxContainerItems) items.push_back(std::move(value));
    return;
  }
  make_room_for_operand();
  Entry& entry = operand_stack_.emplace_back();
  entry.pos = start;
  entry.kind = Lexeme::Kind::Other;
  entry.heavy = heavy_.size();
  heavy_.push_back(std::move(value));
}

std::optional<std::pair<std::size_t, ContentToken>> PDFContentParser::read_inline_image(
    std::size_t start) {
  in_inline_dict_ = false;
  std::vector<PSToken> tokens;
  tokens.reserve(operand_stack_.size());
  for (Entry& entry : operand_stack_) tokens.push_back(token_of(entry));
  clear_operands();
  InlineImage image;
  image.dict = build_dict(tokens);
  image.data = lexer_.read_inline_data(inline_image_end_marker(image.dict));
  pos_ = lexer_.tell();
  Positioned out;
  emplace_token<2>(out, start, std::move(image));
  return out;
}

}  // namespace kordune
