// PSStackParser: builds PostScript-style values (numbers, names, strings, arrays, dictionaries
// and procedures) from tokens and drops every other keyword.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/parser/ps_base_parser.h"
#include "core/result.h"

namespace kordune {

class PSStackParser {
 public:
  explicit PSStackParser(PSData data) : base_(std::move(data)) {}

  // Over a new shared copy of `bytes`.
  static PSStackParser from_bytes(std::span<const std::uint8_t> bytes) {
    return PSStackParser(PSData::copy_of(bytes));
  }
  static PSStackParser from_bytes(std::string_view bytes) {
    return PSStackParser(PSData::copy_of(bytes));
  }

  // The next finished value with the position where it begins; nothing at the end of the data
  // (values inside contexts still open are never returned).
  Result<std::optional<PositionedToken>> next_object();

  const PSBaseParser& base() const { return base_; }

 private:
  enum class ContextKind : std::uint8_t { Array, Dict, Proc };
  struct Context {
    std::size_t pos;
    ContextKind kind;
    std::vector<PositionedToken> enclosing;  // the stack of the level around it
  };

  // Handles one token; an error leaves no context open.
  Result<void> take(PositionedToken token);
  void open(std::size_t pos, ContextKind kind);
  void close(ContextKind kind);
  static PSToken make_dict(std::vector<PositionedToken>& items);

  PSBaseParser base_;
  std::vector<PositionedToken> stack_;
  std::vector<Context> context_;
  std::vector<PositionedToken> results_;  // first in, first out from results_head_
  std::size_t results_head_ = 0;
};

}  // namespace kordune
