// Construction of PDFCIDFont, step by step from the font dictionary.
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/font/detail/font_spec.h"
#include "core/font/detail/unicode_text.h"
#include "core/font/embedded_cmap.h"
#include "core/font/font_encoding.h"
#include "core/font/font_widths.h"
#include "core/font/pdf_cid_font.h"
#include "font_tables/builtin_encodings.h"

namespace kordune {

// Fills the private fields of one PDFCIDFont, which it may do as a friend. It keeps references to
// the font and the dictionary, so both must outlive it; new_with_products uses it as a temporary
// within one statement.
class PDFCIDFontBuilder {
 public:
  PDFCIDFontBuilder(PDFCIDFont& font, const Dict& spec, const Dict* descriptor)
      : font_(font), spec_(spec), descriptor_(descriptor) {}

  void build(const PDFCIDFont::StreamProducts& products, bool is_type0,
             std::optional<std::string> fallback_fontname,
             PDFCIDFont::Cid2UnicodeHandle cid2unicode_override) {
    // The order of steps matters. The CMap must exist before the writing direction and the Unicode
    // map are worked out, the direction decides which width entries are read, the scale must
    // precede the descent, and the names and the code-to-text map must precede the metrics.
    set_cmap(products, is_type0);
    font_.vertical_ = is_vertical(font_.cmap_->cmap);
    const std::optional<std::string> cidcoding = font_detail::get_cidcoding(spec_);
    set_unicode_map(products, cidcoding);
    if (!is_type0) {
      // The caller's map wins and saves building one. Type0 fonts never get such a map, which is
      // how decode and set_metrics tell them apart.
      if (cid2unicode_override) {
        font_.cid2unicode_ = std::move(cid2unicode_override);
      } else if (auto map = build_cid2unicode(spec_)) {
        font_.cid2unicode_ = std::make_shared<const Cid2Unicode>(std::move(*map));
      }
    }
    set_scale();
    set_widths();
    set_descent();
    set_names(std::move(fallback_fontname));
    set_metrics();
  }

 private:
  const PDFObject::Array* array(std::string_view key) const {
    const PDFObject* value = spec_.get(key);
    return value ? value->array_if() : nullptr;
  }
  std::optional<double> number(std::string_view key) const {
    const PDFObject* value = spec_.get(key);
    return value ? value->number_if() : std::nullopt;
  }
  const Dict* descriptor() const {
    // A descriptor handed in by the caller takes precedence over the dictionary's own entry.
    if (descriptor_ != nullptr) return descriptor_;
    const PDFObject* value = spec_.get("FontDescriptor");
    return value ? value->dict_if() : nullptr;
  }

  // A CMap name, or an embedded CMap stream (from its source when there is one). A Type0 font
  // without an Encoding shows two-byte codes that are their own CIDs (Identity-H).
  void set_cmap(const PDFCIDFont::StreamProducts& products, bool is_type0) {
    const PDFObject* encoding = spec_.get("Encoding");
    if (encoding && encoding->stream_if() && products.embedded_cmap) {
      font_.cmap_ = products.embedded_cmap();
    }
    // A source that gave null leaves the CMap unset, and the code below then builds it from the
    // dictionary.
    if (font_.cmap_) return;
    // new_with_products has already removed null entries, so a null Encoding also arrives here as
    // a missing one.
    if (is_type0 && encoding == nullptr) {
      font_.cmap_ = std::make_shared<const FontCMap>(FontCMap{cmap_for_name("Identity-H"), {}});
    } else {
      font_.cmap_ = make_cmap_product(spec_);
    }
  }

  // The first source that gives a map: ToUnicode data, an identity ToUnicode name, the
  // embedded TrueType program of an Adobe-Identity or Adobe-UCS font, the JIS map.
  void set_unicode_map(const PDFCIDFont::StreamProducts& products,
                       const std::optional<std::string>& cidcoding) {
    // Stays true for the ToUnicode, identity and JIS maps; only the TrueType map clears it.
    bool keyed_by_code = true;
    if (products.tounicode) font_.unicode_map_ = products.tounicode();
    if (!font_.unicode_map_) {
      const PDFObject* tounicode = spec_.get("ToUnicode");
      const std::string* name = tounicode ? tounicode->name_if() : nullptr;
      // A substring test, so both "Identity-H" and "Identity-V" match.
      if (name && name->find("Identity") != std::string::npos) {
        font_.unicode_map_ = std::make_shared<const DynUnicodeMap>(IdentityUnicodeMap());
      }
    }
    // Comparing an empty `cidcoding` with a string gives false, so a font without one asks for no
    // TrueType map.
    if (!font_.unicode_map_ && (cidcoding == "Adobe-Identity" || cidcoding == "Adobe-UCS") &&
        products.truetype) {
      if ((font_.unicode_map_ = products.truetype())) {
        keyed_by_code = false;  // glyph indices, which the CIDs are
      }
    }
    if (!font_.unicode_map_ && cidcoding == "Adobe-Japan1") {
      font_.unicode_map_ = shared_jis_unicode_map();
    }
    const CMap* cmap = std::get_if<CMap>(&font_.cmap_->cmap);
    // Here CID and code can differ, so to_unichr must first turn the CID back into a code. The
    // get_if result also guarantees that code_for_cid finds a CMap in the variant.
    if (font_.unicode_map_ && keyed_by_code && cmap && is_embedded(*cmap)) {
      font_.unicode_by_code_ = true;
    }
  }

  // An embedded CMap may map codes to other CIDs; named CMaps here map each code to itself.
  bool is_embedded(const CMap& cmap) const {
    const PDFObject* encoding = spec_.get("Encoding");
    return encoding && encoding->stream_if() && cmap.has_mappings();
  }

  // Type3 glyphs are measured in their own glyph space, which FontMatrix maps to text space.
  void set_scale() {
    const PDFObject* subtype = spec_.get("Subtype");
    const PDFObject::Array* matrix = array("FontMatrix");
    // Six elements are required because the horizontal scale is read at index 0 and the vertical
    // one at index 3.
    if (!subtype || !subtype->is_name("Type3") || !matrix || matrix->size() != 6) return;
    auto a = (*matrix)[0].number_if();
    auto d = (*matrix)[3].number_if();
    // A zero or non-finite scale would make widths collapse or become meaningless, so both scales
    // then stay at 0.001. With a FontMatrix of [0.01 0 0 0.01 0 0], a width of 50 becomes 0.5.
    if (a && d && std::isfinite(*a) && std::isfinite(*d) && *a != 0 && *d != 0) {
      font_.scale_ = *a;
      // The absolute value keeps the sign of Descent when the matrix flips the vertical axis.
      descent_scale_ = std::fabs(*d);
    }
  }

  void set_widths() {
    const PDFObject::Array* dw2 = array("DW2");
    const bool dw2_usable = dw2 && dw2->size() >= 2;
    if (font_.vertical_) {
      // Vertical advances and origins come from W2 and DW2; W holds horizontal widths, which
      // are no vertical advance.
      auto w1y = dw2_usable ? (*dw2)[1].number_if() : std::nullopt;
      // DW2 lists the origin's vertical position first and the advance second: [880 -1000] gives
      // the same values as the defaults below.
      auto vy = dw2_usable ? (*dw2)[0].number_if() : std::nullopt;
      font_.default_width_ = w1y.value_or(-1000);
      font_.default_disp_ = {std::nullopt, vy.value_or(880)};
      if (const PDFObject::Array* w2 = array("W2")) {
        for (const auto& [cid, m] : get_widths2(*w2)) {
          // For a vertical font `widths_` holds vertical advances, so char_width returns an
          // advance down the page, while the origin goes to `disps_`.
          font_.widths_[cid] = m.w1y;
          font_.disps_[cid] = {m.vx, m.vy};
        }
      }
      // Leaving here keeps DW, W and Widths from overwriting the vertical values.
      return;
    }
    font_.default_width_ = number("DW").value_or(1000);
    font_.default_disp_ = {std::nullopt, 0};
    if (const PDFObject::Array* w = array("W")) {
      for (const auto& [cid, width] : get_widths(*w)) font_.widths_[cid] = width;
    }
    const PDFObject::Array* widths = array("Widths");
    // Widths serves as a fallback: once W has given a single entry, Widths is not read.
    if (!font_.widths_.empty() || widths == nullptr) return;
    std::uint32_t first = 0;
    if (const PDFObject* value = spec_.get("FirstChar"); value && value->int_if()) {
      first = static_cast<std::uint32_t>(*value->int_if());
    }
    for (std::size_t i = 0; i < widths->size(); ++i) {
      // FirstChar 32 with Widths [250 333] gives code 32 the width 250 and code 33 the width 333.
      // A non-number leaves its code without an entry but does not shift the later ones.
      if (auto width = (*widths)[i].number_if()) {
        font_.widths_[first + static_cast<std::uint32_t>(i)] = *width;
      }
    }
  }

  void set_descent() {
    const Dict* desc = descriptor();
    const PDFObject* value = desc ? desc->get("Descent") : nullptr;
    // Without a numeric Descent the font keeps -0.25. With the usual scale, -200 becomes -0.2.
    if (auto descent = value ? value->number_if() : std::nullopt) {
      font_.descent_ = *descent * descent_scale_;
    }
  }

  void set_names(std::optional<std::string> fallback) {
    font_.basefont_ = font_detail::text_of(spec_.get("BaseFont"));
    const Dict* desc = descriptor();
    font_.fontname_ = desc ? font_detail::text_of(desc->get("FontName")) : std::nullopt;
    // The reported name comes from FontName, then BaseFont, then the caller's fallback. The
    // fallback never reaches `basefont_`, so it cannot select metrics in set_metrics.
    if (!font_.fontname_) font_.fontname_ = font_.basefont_;
    if (!font_.fontname_) {
      font_.uses_fallback_name_ = fallback.has_value();
      font_.fontname_ = std::move(fallback);
    }
  }

  // Symbol and ZapfDingbats without an Encoding entry show their own encoding's glyphs.
  void set_metrics() {
    if (!font_.basefont_) return;
    font_.metrics_ = get_font_metrics(*font_.basefont_);
    // The built-in encodings apply to simple fonts, whose codes are single bytes. Once set, they
    // replace the code-to-text map as the source of metrics keys, but to_unichr still reads that
    // map.
    if (!font_.metrics_ || !font_.cid2unicode_ || spec_.contains("Encoding")) return;
    if (*font_.basefont_ == "Symbol") {
      font_.builtin_encoding_ = font_tables::kSymbolBuiltinEncoding;
    } else if (*font_.basefont_ == "ZapfDingbats") {
      font_.builtin_encoding_ = font_tables::kZapfDingbatsBuiltinEncoding;
    }
  }

  PDFCIDFont& font_;
  const Dict& spec_;
  const Dict* descriptor_;  // the one `spec_` names by reference, when given
  double descent_scale_ = 0.001;
};

PDFCIDFont PDFCIDFont::new_with_ttf_and_cid2unicode(const Dict& spec,
                                                    std::span<const std::uint8_t> tounicode_data,
                                                    std::span<const std::uint8_t> ttf_data,
                                                    bool is_type0,
                                                    std::optional<std::string> fallback_fontname,
                                                    Cid2UnicodeHandle cid2unicode_override) {
  PDFCIDFont::StreamProducts products;
  // The lambdas copy the spans, not the bytes, so the data must stay alive until construction
  // ends. Wrapping the parsing this way means a TrueType program is parsed only if set_unicode_map
  // asks for it.
  products.tounicode = [tounicode_data] { return make_tounicode_product(tounicode_data); };
  products.truetype = [ttf_data] { return make_truetype_product(ttf_data); };
  return new_with_products(spec, products, is_type0, std::move(fallback_fontname),
                           std::move(cid2unicode_override));
}

PDFCIDFont PDFCIDFont::new_with_products(const Dict& spec, const StreamProducts& products,
                                         bool is_type0,
                                         std::optional<std::string> fallback_fontname,
                                         Cid2UnicodeHandle cid2unicode_override,
                                         const Dict* descriptor) {
  // An entry whose value is null counts as absent.
  const bool has_null = std::any_of(spec.begin(), spec.end(),
                                    [](const auto& entry) { return entry.second.is_null(); });
  // The dictionary is copied only when it holds a null. The copy lives until the function returns,
  // which covers the builder's reference to it.
  std::optional<Dict> without_nulls;
  if (has_null) {
    without_nulls.emplace();
    for (const auto& [key, value] : spec) {
      if (!value.is_null()) without_nulls->set(key, value);
    }
  }
  PDFCIDFont font;
  // The builder is gone at the end of this statement, so the returned font keeps no reference to
  // the dictionary through it.
  PDFCIDFontBuilder(font, without_nulls ? *without_nulls : spec, descriptor)
      .build(products, is_type0, std::move(fallback_fontname), std::move(cid2unicode_override));
  return font;
}

PDFCIDFont PDFCIDFont::make(const Dict& spec, std::span<const std::uint8_t> tounicode_data) {
  // Passing no map makes build derive the code-to-text map from the dictionary, and without a
  // fallback the font may end up with no name.
  return new_with_ttf_and_cid2unicode(spec, tounicode_data, {}, false, std::nullopt, nullptr);
}

}  // namespace kordune
