// ContentToken: one item of a content stream as the interpreter consumes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "core/parser/keyword.h"
#include "core/parser/token.h"

namespace kordune {

// An inline image: its dictionary as written (keys not expanded) and its data bytes.
struct InlineImage {
  PSToken::Dict dict;
  std::vector<std::uint8_t> data;
  friend bool operator==(const InlineImage&, const InlineImage&) = default;
};

class ContentToken {
 public:
  enum class Kind : std::uint8_t { Operand, Keyword, InlineImage };

  ContentToken() = default;
  // Builds the alternative I (0 operand, 1 keyword, 2 inline image) in place from `args`.
  template <std::size_t I, class... Args>
  explicit ContentToken(std::in_place_index_t<I> index, Args&&... args)
      : value_(index, std::forward<Args>(args)...) {}
  // An operand: a number, Bool, name, string, array or dictionary (keywords only nested).
  static ContentToken operand(PSToken token) {
    ContentToken t;
    t.value_.emplace<0>(std::move(token));
    return t;
  }
  static ContentToken keyword(Keyword keyword) {
    ContentToken t;
    t.value_.emplace<1>(std::move(keyword));
    return t;
  }
  static ContentToken inline_image(InlineImage image) {
    ContentToken t;
    t.value_.emplace<2>(std::move(image));
    return t;
  }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  const PSToken* operand_if() const { return std::get_if<0>(&value_); }
  PSToken* operand_if() { return std::get_if<0>(&value_); }
  const Keyword* keyword_if() const { return std::get_if<1>(&value_); }
  const InlineImage* inline_image_if() const { return std::get_if<2>(&value_); }
  InlineImage* inline_image_if() { return std::get_if<2>(&value_); }

  friend bool operator==(const ContentToken& a, const ContentToken& b) {
    return a.value_ == b.value_;
  }

 private:
  std::variant<PSToken, Keyword, InlineImage> value_;
};

}  // namespace kordune
