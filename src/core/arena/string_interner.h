// StringInterner: the texts of one page (glyph texts, font names, colour-space names, tags,
// image names), each stored once and named by a StringId counted from 1 in first-seen order.
// Texts live in blocks that never move, so a resolved text stays valid until the interner is
// dropped.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/arena/arena_lookup.h"
#include "core/result.h"

namespace kordune {

class StringInterner {
 public:
  StringInterner() = default;
  StringInterner(const StringInterner&) = delete;
  StringInterner& operator=(const StringInterner&) = delete;
  StringInterner(StringInterner&&) noexcept = default;
  StringInterner& operator=(StringInterner&&) noexcept = default;

  // The key of `text`, adding it when new. Fails only when every 32-bit key is taken.
  Result<StringId> intern(std::string_view text);

  // The text of `id`, or nothing when no such key was handed out.
  std::optional<std::string_view> lookup(StringId id) const;

  std::size_t size() const { return texts_.size(); }
  // Bytes held in text blocks.
  std::size_t bytes_reserved() const { return block_bytes_; }

 private:
  std::string_view store(std::string_view text);

  std::vector<std::string_view> texts_;  // texts_[id - 1]
  std::unordered_map<std::string_view, StringId> index_;
  // One-byte ASCII texts, the bulk of glyph texts, skip the hash: ascii_[byte] (0 when unseen).
  std::array<StringId, 128> ascii_{};
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cur_ = nullptr;
  std::size_t room_ = 0;
  std::size_t block_bytes_ = 0;
};

}  // namespace kordune
