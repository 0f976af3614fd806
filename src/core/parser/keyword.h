// Keyword: the fixed vocabulary of PostScript/PDF keywords and content-stream operators, plus
// Unknown, which carries the bytes of any other keyword.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kordune {

enum class KeywordId : std::uint8_t {
#define KD_KEYWORD(name, text) name,
#include "core/parser/keyword_list.inc"
#undef KD_KEYWORD
  Unknown,
};

inline constexpr int kNamedKeywordCount = static_cast<int>(KeywordId::Unknown);

class Keyword {
 public:
  Keyword() = default;
  constexpr Keyword(KeywordId id) : id_(id) {}

  // The named variant whose text form equals `bytes`, else Unknown holding a copy of them.
  static Keyword from_bytes(std::string_view bytes);
  // The named variant for `bytes`, or KeywordId::Unknown; allocates nothing.
  static KeywordId lookup(std::string_view bytes);
  static Keyword unknown(std::string_view bytes) {
    Keyword k(KeywordId::Unknown);
    k.unknown_bytes_.assign(bytes);
    return k;
  }

  KeywordId id() const { return id_; }
  bool is(KeywordId id) const { return id_ == id; }
  // The text form of a named variant; for Unknown, its own bytes. Borrowed from this keyword
  // (Unknown) or static (named variants).
  std::string_view as_bytes() const;
  // The variant name, e.g. "EndObj"; for Unknown, "Unknown([62])".
  std::string debug() const;
  static std::string_view variant_name(KeywordId id);
  static std::string_view text_of(KeywordId id);

  friend bool operator==(const Keyword& a, const Keyword& b) {
    return a.id_ == b.id_ && (a.id_ != KeywordId::Unknown || a.unknown_bytes_ == b.unknown_bytes_);
  }

 private:
  KeywordId id_ = KeywordId::Unknown;
  std::string unknown_bytes_;
};

}  // namespace kordune
