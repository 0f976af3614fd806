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

constexpr std::array<KeywordEntry, kNamedKeywordCount> kKeywords = {{
#define KD_KEYWORD(name, text) {text, #name},
#include "core/parser/keyword_list.inc"
#undef KD_KEYWORD
}};

// (text, id) sorted by text, for a binary search that allocates nothing.
constexpr auto kSortedByText = [] {
  std::array<std::pair<std::string_view, KeywordId>, kNamedKeywordCount> sorted{};
  for (int i = 0; i < kNamedKeywordCount; ++i) {
    sorted[i] = {kKeywords[i].text, static_cast<KeywordId>(i)};
  }
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}();

}  // namespace

KeywordId Keyword::lookup(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 19) return KeywordId::Unknown;
  auto it = std::lower_bound(kSortedByText.begin(), kSortedByText.end(), bytes,
                             [](const auto& entry, std::string_view b) { return entry.first < b; });
  if (it != kSortedByText.end() && it->first == bytes) return it->second;
  return KeywordId::Unknown;
}

Keyword Keyword::from_bytes(std::string_view bytes) {
  KeywordId id = lookup(bytes);
  return id == KeywordId::Unknown ? unknown(bytes) : Keyword(id);
}

std::string_view Keyword::text_of(KeywordId id) {
  auto i = static_cast<std::size_t>(id);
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
