// Looking for a keyword in a file's bytes, where the recovery code looks for "endstream",
// "endobj", "trailer" or a /Type's name before it parses anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace kordune {

// Where `text` first occurs in `bytes` at or after `from`, or nothing.
inline std::optional<std::size_t> find_text(std::span<const std::uint8_t> bytes,
                                            std::string_view text, std::size_t from = 0) {
  if (from > bytes.size() || bytes.size() - from < text.size()) return std::nullopt;
  const void* hit = memmem(bytes.data() + from, bytes.size() - from, text.data(), text.size());
  if (hit == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
}

inline bool contains_text(std::span<const std::uint8_t> bytes, std::string_view text) {
  return find_text(bytes, text).has_value();
}

}  // namespace kordune
