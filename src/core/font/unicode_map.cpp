/*
 * Holds the texts of CIDs and looks them up. Explicit entries are stored decoded, while ranges
 * keep their start bytes and are worked out at each lookup, after the explicit entries have been
 * tried. The identity map stores no texts and encodes the CID itself.
 */
#include "core/font/unicode_map.h"

#include <algorithm>

#include "core/font/detail/unicode_text.h"

namespace kordune {

void UnicodeMap::add_cid2unichr(std::uint32_t cid, std::string text) {
  // When the CID is already present, try_emplace leaves the text unmoved, so it can still be
  // compared and moved below.
  auto [it, inserted] = cid2unichr_.try_emplace(cid, std::move(text));
  if (inserted) return;
  // A no-break space never displaces a plain space (fonts often map both to one glyph).
  if (text == "\u00A0" && it->second == " ") return;
  it->second = std::move(text);
}

void UnicodeMap::add_cid2unichr_bytes(std::uint32_t cid, std::string_view bytes) {
  // Plain assignment, so here a no-break space does replace a stored space.
  cid2unichr_[cid] = font_detail::utf8_from_utf16be(bytes);
}

void UnicodeMap::add_bf_range(std::uint32_t first, std::uint32_t last, std::string bytes) {
  ranges_.push_back(BfRange{first, last, std::move(bytes)});
}

std::optional<std::string> UnicodeMap::get_unichr(std::uint32_t cid) const {
  if (auto it = cid2unichr_.find(cid); it != cid2unichr_.end()) return it->second;
  for (const BfRange& range : ranges_) {
    if (cid < range.cid_start || cid > range.cid_end) continue;
    // The last (up to four) bytes of the start text count up with the CID, wrapping.
    std::string bytes = range.unicode_bytes;
    const std::size_t k = std::min<std::size_t>(bytes.size(), 4);
    const std::size_t tail = bytes.size() - k;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < k; ++i) {
      value = (value << 8) | static_cast<unsigned char>(bytes[tail + i]);
    }
    // With start bytes 00 41 at CID 0x10, CID 0x12 gives 0x0041 + 2 = 0x0043, written back as 00
    // 43, the text "C".
    value += cid - range.cid_start;
    for (std::size_t i = 0; i < k; ++i) {
      // Only the k bytes read are written back, lowest first, so a carry out of them is lost: FF
      // FF plus 1 becomes 00 00.
      bytes[tail + k - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return font_detail::utf8_from_utf16be(bytes);
  }
  return std::nullopt;
}

std::optional<std::string> IdentityUnicodeMap::get_unichr(std::uint32_t cid) const {
  if (!font_detail::is_scalar_value(cid)) return std::nullopt;
  return font_detail::utf8_of(cid);
}

UnicodeMap create_jis_unicode_map() {
  UnicodeMap map;
  // Both kana rows run parallel to Unicode, so a fixed distance serves: 0x2421 maps to U+3041.
  for (std::uint32_t low = 0x21; low <= 0x73; ++low) {  // hiragana
    map.add_cid2unichr(0x2400 + low, font_detail::utf8_of(0x3020 + low));
  }
  for (std::uint32_t low = 0x21; low <= 0x76; ++low) {  // katakana
    map.add_cid2unichr(0x2500 + low, font_detail::utf8_of(0x3080 + low));
  }
  // Kanji with consecutive JIS codes are scattered in Unicode, so they need a table; its first
  // entry belongs to code 0x3021.
  static constexpr std::uint32_t kRow16[] = {0x4E9C, 0x5516, 0x5A03, 0x963F,
                                             0x54C0, 0x611B, 0x6328};
  for (std::uint32_t i = 0; i < std::size(kRow16); ++i) {
    map.add_cid2unichr(0x3021 + i, font_detail::utf8_of(kRow16[i]));
  }
  return map;
}

}  // namespace kordune
