// PDFCIDFont: every font a page uses, Type0 or simple. Built from the resolved font dictionary,
// it turns shown bytes into CIDs and a CID into text, a width, a displacement for vertical
// writing, and gives the font's descent and names. Building never fails: missing or malformed
// entries fall back to defaults. A font is immutable once built and may be read from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/font/cmap.h"
#include "core/font/encoding_db.h"
#include "core/font/font_metrics.h"
#include "core/font/font_products.h"
#include "core/font/pdf_font.h"
#include "core/font/unicode_map.h"
#include "core/model/dict.h"

namespace kordune {

class PDFCIDFont final : public PDFFont {
 public:
  // Shared read-only with the document's encoding cache and other fonts.
  using Cid2UnicodeHandle = std::shared_ptr<const Cid2Unicode>;
  // (horizontal position, vertical position) of a glyph's origin for vertical writing.
  using Disp = std::pair<std::optional<double>, double>;

  // Where the products of the font's streams come from. Construction asks each source at most
  // once, and only when it needs the product: the TrueType map only for an Adobe-Identity or
  // Adobe-UCS font that has no Unicode map from its ToUnicode entry. A source left empty, or one
  // that gives null, counts as absent; without an embedded CMap source an Encoding stream is
  // parsed from the dictionary.
  struct StreamProducts {
    std::function<SharedUnicodeMap()> tounicode;
    std::function<SharedUnicodeMap()> truetype;
    std::function<SharedFontCMap()> embedded_cmap;
  };

  // `spec` holds the font dictionary with its entries resolved (for a Type0 font, the
  // descendant's dictionary with the parent's Encoding and ToUnicode). `tounicode_data` is the
  // decoded ToUnicode stream and `ttf_data` the decoded embedded TrueType program (empty when
  // absent). `cid2unicode_override` is the code-to-text map the caller already built for the
  // font's encoding; it is ignored for Type0 fonts. Nothing passed in is kept by reference.
  // An entry whose value is null counts as absent; a Type0 font without Encoding decodes as
  // Identity-H.
  static PDFCIDFont new_with_ttf_and_cid2unicode(const Dict& spec,
                                                 std::span<const std::uint8_t> tounicode_data,
                                                 std::span<const std::uint8_t> ttf_data,
                                                 bool is_type0,
                                                 std::optional<std::string> fallback_fontname,
                                                 Cid2UnicodeHandle cid2unicode_override);
  // The same construction with the stream products taken from `products`. `descriptor`, when
  // given, is the font descriptor that `spec` names by reference (borrowed for the call).
  static PDFCIDFont new_with_products(const Dict& spec, const StreamProducts& products,
                                      bool is_type0, std::optional<std::string> fallback_fontname,
                                      Cid2UnicodeHandle cid2unicode_override,
                                      const Dict* descriptor = nullptr);
  // A simple font from its dictionary and ToUnicode data alone.
  static PDFCIDFont make(const Dict& spec, std::span<const std::uint8_t> tounicode_data = {});

  // The CIDs of shown bytes: one per byte for a simple font, else as the CMap cuts them.
  std::vector<std::uint32_t> decode(std::span<const std::uint8_t> bytes) const;

  std::optional<std::string> to_unichr(std::uint32_t cid) const override;
  double char_width(std::uint32_t cid) const override;
  double default_width() const override { return default_width_; }
  const WidthMap& widths() const override { return widths_; }
  std::optional<std::string> fontname() const override;
  double hscale() const override { return scale_; }
  bool is_vertical() const override { return vertical_; }
  CharDisp char_disp(std::uint32_t cid) const override;
  double get_descent() const override { return descent_; }

  const DynCMap& cmap() const { return cmap_->cmap; }
  // Null when the font has no CID-to-text map. Borrowed from the font.
  const DynUnicodeMap* unicode_map() const { return unicode_map_.get(); }
  const Cid2UnicodeHandle& cid2unicode() const { return cid2unicode_; }
  const std::unordered_map<std::uint32_t, Disp>& disps() const { return disps_; }
  const Disp& default_disp() const { return default_disp_; }
  const std::optional<std::string>& basefont() const { return basefont_; }
  // True when the name the font reports is the fallback name given to the constructor, which
  // the dictionary alone would not give.
  bool uses_fallback_name() const { return uses_fallback_name_; }
  // The heap bytes the font holds itself, an estimate; the products it shares are not counted.
  std::size_t approx_heap_bytes() const;

 private:
  PDFCIDFont() = default;

  // The key of the CID's glyph in the standard-14 width table, when there is one.
  std::optional<char32_t> metrics_key(std::uint32_t cid) const;
  // The code an embedded CMap maps to the CID (the ToUnicode map is keyed by codes).
  std::optional<std::uint32_t> code_for_cid(std::uint32_t cid) const;

  // Shared with other fonts made from the same streams (font_products.h).
  SharedFontCMap cmap_;
  SharedUnicodeMap unicode_map_;
  Cid2UnicodeHandle cid2unicode_;
  bool vertical_ = false;
  double default_width_ = 1000;
  WidthMap widths_;
  std::unordered_map<std::uint32_t, Disp> disps_;
  Disp default_disp_{std::nullopt, 0};
  double descent_ = -0.25;
  std::optional<std::string> basefont_;
  std::optional<std::string> fontname_;
  bool uses_fallback_name_ = false;

  // Explicit widths to text space: 0.001, or a Type3 font's FontMatrix scale.
  double scale_ = 0.001;
  // The standard-14 metrics under the base font's name, and for Symbol and ZapfDingbats used
  // with their own encoding, that encoding (code to metrics key; 0 for none).
  const FontMetrics* metrics_ = nullptr;
  const char32_t* builtin_encoding_ = nullptr;
  // Set when the CMap came from an embedded stream and the Unicode map is keyed by codes:
  // explicit codes by CID (the CMap's code index), ranges are searched in the CMap.
  bool unicode_by_code_ = false;

  friend class PDFCIDFontBuilder;
};

}  // namespace kordune
