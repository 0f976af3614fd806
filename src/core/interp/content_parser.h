// PDFContentParser: the content streams of a page or form as positioned content tokens:
// operands, operator keywords and inline images.
//
// The streams are read as consecutive segments, never joined; every position is a global
// offset, counted as if the streams were concatenated. Operands are held back until their
// operator arrives, then handed out in order, followed by the operator. Arrays, dictionaries
// and procedures arrive complete as single operands. Malformed input never fails: bad tokens
// are skipped, unbalanced closers ignored, mismatched or unfinished containers dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/interp/content_lexer.h"
#include "core/interp/content_token.h"

namespace kordune {

class PDFContentParser {
 public:
  // Takes the decoded streams; empty ones are dropped and none is copied.
  explicit PDFContentParser(std::vector<std::vector<std::uint8_t>> streams);
  explicit PDFContentParser(std::vector<SharedBytes> streams);

  // The next token with its global offset, or nothing when the input is exhausted.
  std::optional<std::pair<std::size_t, ContentToken>> next_with_pos();
  std::optional<ContentToken> next();

 private:
  enum class ContextKind : std::uint8_t { Array, Dict, Proc };
  struct Context {
    ContextKind kind = ContextKind::Array;
    std::size_t start = 0;
    std::vector<PSToken> items;
  };
  // An operand, or the operator that ends a run of them. Numbers, booleans and named keywords
  // are held inline; any other token lives in heavy_, so that entries stay plain values and
  // the hot path moves no variant.
  struct Entry {
    std::size_t pos = 0;
    Lexeme::Kind kind = Lexeme::Kind::Int;
    bool is_operator = false;
    union {
      std::int64_t int_value = 0;
      double real_value;
      bool bool_value;
      KeywordId keyword;
      std::size_t heavy;  // index into heavy_
    };
  };

  // Appends the lexeme just read to `entries`.
  void push_entry(std::vector<Entry>& entries, std::size_t start, bool is_operator);
  PSToken token_of(Entry& entry);
  // Returns true when pending_ holds something to hand out.
  bool handle_keyword(std::size_t start, KeywordId id);
  void open_context(ContextKind kind, std::size_t start);
  void close_context(ContextKind kind);
  // The lexeme just read, as a value: into the innermost open container or onto the operands.
  void push_lexeme_value(std::size_t start);
  // A finished container value, likewise.
  void push_value(std::size_t start, PSToken value);
  bool in_container() const { return depth_ > 0 || dropped_depth_ > 0; }
  void clear_operands();
  // Drops the held operands when a run without an operator grows past its bound.
  void make_room_for_operand();
  void flush_operands_to_pending();
  std::optional<std::pair<std::size_t, ContentToken>> take_pending();
  std::optional<std::pair<std::size_t, ContentToken>> read_inline_image(std::size_t start);

  std::size_t pos_ = 0;
  std::size_t total_len_ = 0;
  // Tokens ready to hand out, read from pending_next_ on; reused between operators.
  std::vector<Entry> pending_;
  std::size_t pending_next_ = 0;
  // Operands since the last operator (inside BI ... ID keywords too).
  std::vector<Entry> operand_stack_;
  // The tokens of entries that are not held inline; emptied once pending_ is handed out.
  std::vector<PSToken> heavy_;
  // The open containers are contexts_[0, depth_), innermost last; the ones beyond are kept
  // to reuse their buffers.
  std::vector<Context> contexts_;
  std::size_t depth_ = 0;
  // Containers opened beyond the nesting limit: dropped with everything inside them.
  std::size_t dropped_depth_ = 0;
  bool in_inline_dict_ = false;
  Lexeme lexeme_;
  SegmentedContentLexer lexer_;
};

}  // namespace kordune
