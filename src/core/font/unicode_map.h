// CID-to-text maps: UnicodeMap (explicit entries and ranges, filled from ToUnicode data, a
// TrueType cmap or a data file) and IdentityUnicodeMap (the CID is the code point).
// Texts are UTF-8.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kordune {

// CIDs cid_start..cid_end map to consecutive texts; unicode_bytes is the UTF-16BE text of
// cid_start.
struct BfRange {
  std::uint32_t cid_start = 0;
  std::uint32_t cid_end = 0;
  std::string unicode_bytes;
  friend bool operator==(const BfRange&, const BfRange&) = default;
};

class UnicodeMap {
 public:
  using Attrs = std::map<std::string, std::string>;

  UnicodeMap() = default;

  void set_vertical(bool vertical) { vertical_ = vertical; }
  bool is_vertical() const { return vertical_; }
  void set_attr(std::string key, std::string value) { attrs_[std::move(key)] = std::move(value); }
  const Attrs& attrs() const { return attrs_; }

  // Stores `text` for the CID, replacing an earlier text, except that a no-break space never
  // replaces a stored space.
  void add_cid2unichr(std::uint32_t cid, std::string text);
  // Stores the UTF-16BE `bytes` decoded as text, always replacing an earlier text.
  void add_cid2unichr_bytes(std::uint32_t cid, std::string_view bytes);
  // Appends a range as given; lookups take the first range that holds a CID.
  void add_bf_range(std::uint32_t first, std::uint32_t last, std::string bytes);

  // The explicit text of the CID, else the text the first range holding it gives, else none.
  std::optional<std::string> get_unichr(std::uint32_t cid) const;
  bool is_empty() const { return cid2unichr_.empty() && ranges_.empty(); }

  const std::unordered_map<std::uint32_t, std::string>& cid2unichr() const { return cid2unichr_; }
  const std::vector<BfRange>& ranges() const { return ranges_; }

 private:
  Attrs attrs_;
  bool vertical_ = false;
  std::unordered_map<std::uint32_t, std::string> cid2unichr_;
  std::vector<BfRange> ranges_;
};

class IdentityUnicodeMap {
 public:
  explicit IdentityUnicodeMap(bool vertical = false) : vertical_(vertical) {}
  bool is_vertical() const { return vertical_; }
  // The character whose code point is the CID, when that is a Unicode scalar value.
  std::optional<std::string> get_unichr(std::uint32_t cid) const;

 private:
  bool vertical_ = false;
};

using DynUnicodeMap = std::variant<UnicodeMap, IdentityUnicodeMap>;

inline std::optional<std::string> get_unichr(const DynUnicodeMap& map, std::uint32_t cid) {
  return std::visit([cid](const auto& m) { return m.get_unichr(cid); }, map);
}

// The built-in map for Japanese fonts without ToUnicode data: JIS X 0208 codes of the hiragana,
// the katakana and the first kanji of row 16 to their characters.
UnicodeMap create_jis_unicode_map();

}  // namespace kordune
