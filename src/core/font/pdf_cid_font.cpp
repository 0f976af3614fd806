/*
 * Answers the questions asked of a built font: decode cuts shown bytes into CIDs, and a CID then
 * keys the lookups of text, width and displacement. Explicit entries of the font come first, and
 * shared tables or defaults fill the gaps. These methods are const and cache nothing.
 */
#include "core/font/pdf_cid_font.h"

#include "core/font/detail/unicode_text.h"

namespace kordune {
namespace {

constexpr double kThousandth = 0.001;

// The code point of a text of exactly one character.
std::optional<char32_t> single_code_point(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte tells the length of the UTF-8 sequence; a text of any other size holds more than
  // one character or is cut short.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() != length) return std::nullopt;
  // The mask keeps the payload bits of the lead byte. For C3 A9 the length is 2, 0xC3 & 0x1F is 3,
  // and (3 << 6) | 0x29 gives U+00E9.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) cp = (cp << 6) | (text[i] & 0x3F);
  return cp;
}

// Reads the bytes as a big-endian number. More than four would push the first ones out, so
// code_for_cid skips such ranges beforehand.
std::uint32_t value_of(const std::string& bytes) {
  std::uint32_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

}  // namespace

std::vector<std::uint32_t> PDFCIDFont::decode(std::span<const std::uint8_t> bytes) const {
  // A simple font with a code-to-text map bypasses the CMap: its bytes are its CIDs.
  if (cid2unicode_) return std::vector<std::uint32_t>(bytes.begin(), bytes.end());
  return decode_all(cmap_->cmap, bytes);
}

std::optional<std::uint32_t> PDFCIDFont::code_for_cid(std::uint32_t cid) const {
  if (auto it = cmap_->code_of_cid.find(cid); it != cmap_->code_of_cid.end()) return it->second;
  // std::get throws if the variant holds another type. The builder sets `unicode_by_code_`, which
  // guards the call, only after finding a CMap there.
  for (const CidRange& range : std::get<CMap>(cmap_->cmap).range_entries()) {
    if (range.start.size() > 4 || range.end.size() != range.start.size()) continue;
    const std::uint32_t first = value_of(range.start);
    const std::uint32_t last = value_of(range.end);
    if (last < first || cid < range.cid_start) continue;
    const std::uint64_t offset = cid - range.cid_start;
    // For codes 0x0100 to 0x01FF starting at CID 500, CID 510 has offset 10, within 255, and gives
    // code 0x010A.
    if (offset <= last - first) return static_cast<std::uint32_t>(first + offset);
  }
  return std::nullopt;
}

std::optional<std::string> PDFCIDFont::to_unichr(std::uint32_t cid) const {
  if (unicode_map_) {
    std::uint32_t key = cid;
    // A CID that no code maps to is looked up under its own number.
    if (unicode_by_code_) key = code_for_cid(cid).value_or(cid);
    if (auto text = get_unichr(*unicode_map_, key)) return text;
  }
  if (cid <= 255 && cid2unicode_) {
    if (auto it = cid2unicode_->find(static_cast<std::uint8_t>(cid)); it != cid2unicode_->end()) {
      return it->second;
    }
  }
  return std::nullopt;
}

std::optional<char32_t> PDFCIDFont::metrics_key(std::uint32_t cid) const {
  if (builtin_encoding_) {
    if (cid > 255 || builtin_encoding_[cid] == 0) return std::nullopt;
    return builtin_encoding_[cid];
  }
  if (cid2unicode_) {
    // A simple font's code stands for the character its encoding gives it.
    if (cid > 255) return std::nullopt;
    auto it = cid2unicode_->find(static_cast<std::uint8_t>(cid));
    if (it == cid2unicode_->end()) return std::nullopt;
    return single_code_point(it->second);
  }
  if (!font_detail::is_scalar_value(cid)) return std::nullopt;
  return static_cast<char32_t>(cid);
}

double PDFCIDFont::char_width(std::uint32_t cid) const {
  // Explicit widths use the font's own scale, which a Type3 FontMatrix may have changed; the
  // metrics below are plain thousandths.
  if (auto it = widths_.find(cid); it != widths_.end() && it->second) return *it->second * scale_;
  if (metrics_) {
    if (auto key = metrics_key(cid)) {
      if (auto it = metrics_->widths.find(*key); it != metrics_->widths.end()) {
        return it->second * kThousandth;
      }
    }
  }
  // The default is a plain 1/1000 width: a Type3 font's glyph space does not apply to it.
  return default_width_ * kThousandth;
}

std::optional<std::string> PDFCIDFont::fontname() const {
  if (fontname_) return fontname_;
  return basefont_;
}

std::size_t PDFCIDFont::approx_heap_bytes() const {
  // Hash-map nodes: key, value and bucket share.
  constexpr std::size_t kWidthNode = 40;
  constexpr std::size_t kDispNode = 56;
  std::size_t bytes = widths_.size() * kWidthNode + disps_.size() * kDispNode;
  for (const auto* text : {&basefont_, &fontname_}) {
    // Strings of up to 15 characters are taken to sit inside the string object and add no heap
    // bytes.
    if (*text && (*text)->capacity() > 15) bytes += (*text)->capacity() + 1;
  }
  return bytes;
}

CharDisp PDFCIDFont::char_disp(std::uint32_t cid) const {
  if (!vertical_) return CharDisp{CharDisp::Horizontal{char_width(cid)}};
  auto it = disps_.find(cid);
  // A CID without its own entry takes the default origin.
  const Disp& disp = it != disps_.end() ? it->second : default_disp_;
  return CharDisp{CharDisp::Vertical{disp.first, disp.second}};
}

}  // namespace kordune
