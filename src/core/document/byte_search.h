// Looking for a keyword in a file's bytes, where the recovery code looks for "endstream",
// "endobj", "trailer" or a /Type's name before it parses anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "core/parser/blank_bytes.h"

namespace kordune {

// glibc's memmem builds a table of shifts before it searches: a short span (the rest of a small
// object, a trailer at the end of the file) is searched directly instead.
inline constexpr std::size_t kShortSearch = 256;

// Where `text` first occurs in `bytes` at or after `from`, or nothing.
inline std::optional<std::size_t> find_text(std::span<const std::uint8_t> bytes,
                                            std::string_view text, std::size_t from = 0) {
  if (from > bytes.size() || bytes.size() - from < text.size()) return std::nullopt;
  if (bytes.size() - from < kShortSearch) {
    const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + from,
                                bytes.size() - from);
    const std::size_t at = rest.find(text);
    if (at == std::string_view::npos) return std::nullopt;
    return from + at;
  }
  const void* hit = memmem(bytes.data() + from, bytes.size() - from, text.data(), text.size());
  if (hit == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data());
}

// Whether `word` stands at `pos` as a keyword: a whole token, not the start of a longer word
// ("streamlined", "endobjective"). What comes before it is not looked at: data may end right
// before a keyword ("...ETendstream").
// Inlined everywhere: it is asked on every object and table line a sound file holds.
[[gnu::always_inline]] inline bool keyword_at(std::span<const std::uint8_t> bytes,
                                              std::size_t pos, std::string_view word) {
  if (pos > bytes.size() || bytes.size() - pos < word.size()) return false;
  if (std::memcmp(bytes.data() + pos, word.data(), word.size()) != 0) return false;
  const std::size_t after = pos + word.size();
  return after == bytes.size() || !is_regular_byte(bytes[after]);
}

// Whether "endstream" stands at `pos` as the keyword that ends a stream's data: a whole token, or
// glued to the "endobj" after it ("endstreamendobj", and what a lost line end glued to that), as
// careless writers and damage put it.
inline bool endstream_keyword_at(std::span<const std::uint8_t> bytes, std::size_t pos) {
  constexpr std::string_view kEndstream = "endstream";
  constexpr std::string_view kGlued = "endstreamendobj";
  return keyword_at(bytes, pos, kEndstream) ||
         (pos <= bytes.size() && bytes.size() - pos >= kGlued.size() &&
          std::memcmp(bytes.data() + pos, kGlued.data(), kGlued.size()) == 0);
}

// Where `word` first stands as a keyword (keyword_at) at or after `from`, or nothing.
inline std::optional<std::size_t> find_keyword(std::span<const std::uint8_t> bytes,
                                               std::string_view word, std::size_t from = 0) {
  for (std::optional<std::size_t> hit = find_text(bytes, word, from); hit;
       hit = find_text(bytes, word, *hit + 1)) {
    if (keyword_at(bytes, *hit, word)) return hit;
  }
  return std::nullopt;
}

inline bool contains_text(std::span<const std::uint8_t> bytes, std::string_view text) {
  return find_text(bytes, text).has_value();
}

}  // namespace kordune
