/*
 * Maps the bytes of a bare word to a KeywordId, and an id back to its text or name. The tables are
 * built at compile time from one keyword list. By length, lookup chooses between a hash table for
 * short words and a sorted array for longer ones; from_bytes wraps its answer and keeps the bytes
 * when no keyword matches. The reverse functions use the id as an index into kKeywords.
 */
#include "core/parser/keyword.h"

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/format.h>

namespace kordune {
namespace {

struct KeywordEntry {
  std::string_view text;
  std::string_view name;
};

// Expands the same list as the KeywordId enum, so entry i belongs to the id with value i. The
// casts between index and id depend on that shared order.
constexpr std::array<KeywordEntry, kNamedKeywordCount> kKeywords = {{
#define KD_KEYWORD(name, text) {text, #name},
#include "core/parser/keyword_list.inc"
#undef KD_KEYWORD
}};

// Words of up to 8 bytes are packed into one integer and found in a small open-addressing
// table: the tokenizer looks up every bare word, so this must be a few instructions.
constexpr std::size_t kPackedLength = 8;
constexpr std::size_t kSlotBits = 9;
// KeywordId is stored in 8 bits with Unknown last, so at most 255 keywords are named and at least
// 257 of the 512 slots stay empty. Probing relies on this to end.
constexpr std::size_t kSlotCount = std::size_t{1} << kSlotBits;

constexpr std::uint64_t pack(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Byte i lands at bit 8 * i, so "obj" gives 0x6A626F. The cast keeps bytes from 0x80 up from
    // sign-extending over the others. A ninth byte would shift by 64, which is undefined, so
    // callers check the length first.
    value |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
  }
  return value;
}

constexpr std::size_t slot_of(std::uint64_t packed, std::size_t length) {
  return static_cast<std::size_t>(((packed ^ length) * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

struct Slot {
  std::uint64_t packed = 0;
  std::uint8_t length = 0;  // 0: empty slot
  KeywordId id = KeywordId::Unknown;
};

constexpr auto kShortWords = [] {
  std::array<Slot, kSlotCount> slots{};
  for (int i = 0; i < kNamedKeywordCount; ++i) {
    const std::string_view text = kKeywords[i].text;
    if (text.size() > kPackedLength) continue;
    std::size_t slot = slot_of(pack(text), text.size());
    while (slots[slot].length != 0) slot = (slot + 1) % kSlotCount;
    slots[slot] = {pack(text), static_cast<std::uint8_t>(text.size()), static_cast<KeywordId>(i)};
  }
  return slots;
}();

constexpr std::size_t kLongWordCount = [] {
  std::size_t n = 0;
  for (const KeywordEntry& entry : kKeywords) n += entry.text.size() > kPackedLength;
  return n;
}();

// The longer words (CMap and PostScript vocabulary), sorted by text for a binary search.
constexpr auto kLongWords = [] {
  std::array<std::pair<std::string_view, KeywordId>, kLongWordCount> sorted{};
  std::size_t n = 0;
  for (int i = 0; i < kNamedKeywordCount; ++i) {
    if (kKeywords[i].text.size() > kPackedLength) sorted[n++] = {kKeywords[i].text, static_cast<KeywordId>(i)};
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}();

constexpr std::size_t kLongestWord = [] {
  std::size_t n = 0;
  for (const KeywordEntry& entry : kKeywords) n = std::max(n, entry.text.size());
  return n;
}();

}  // namespace

KeywordId Keyword::lookup(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kLongestWord) return KeywordId::Unknown;
  if (bytes.size() <= kPackedLength) {
    const std::uint64_t packed = pack(bytes);
    // The walk repeats the one that filled the table, so reaching an empty slot proves the word is
    // absent.
    for (std::size_t slot = slot_of(packed, bytes.size());; slot = (slot + 1) % kSlotCount) {
      const Slot& entry = kShortWords[slot];
      if (entry.length == 0) return KeywordId::Unknown;
      // "R" and "R" followed by a zero byte both pack to 0x52; only the length tells them apart.
      if (entry.packed == packed && entry.length == bytes.size()) return entry.id;
    }
  }
  auto it = std::lower_bound(kLongWords.begin(), kLongWords.end(), bytes,
                             [](const auto& entry, std::string_view b) { return entry.first < b; });
  // lower_bound gives the first word not less than bytes, which may be a different word.
  if (it != kLongWords.end() && it->first == bytes) return it->second;
  return KeywordId::Unknown;
}

Keyword Keyword::from_bytes(std::string_view bytes) {
  KeywordId id = lookup(bytes);
  return id == KeywordId::Unknown ? unknown(bytes) : Keyword(id);
}

std::string_view Keyword::text_of(KeywordId id) {
  auto i = static_cast<std::size_t>(id);
  // Unknown equals kKeywords.size(), so it fails this test and gives empty text.
  return i < kKeywords.size() ? kKeywords[i].text : std::string_view();
}

std::string_view Keyword::variant_name(KeywordId id) {
  auto i = static_cast<std::size_t>(id);
  return i < kKeywords.size() ? kKeywords[i].name : std::string_view("Unknown");
}

std::string_view Keyword::as_bytes() const {
  return id_ == KeywordId::Unknown ? std::string_view(unknown_bytes_) : text_of(id_);
}

std::string Keyword::debug() const {
  if (id_ != KeywordId::Unknown) return std::string(variant_name(id_));
  std::string out = "Unknown([";
  for (std::size_t i = 0; i < unknown_bytes_.size(); ++i) {
    if (i) out += ", ";
    out += fmt::format("{}", static_cast<unsigned char>(unknown_bytes_[i]));
  }
  out += "])";
  return out;
}

}  // namespace kordune
