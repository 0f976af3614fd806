#include "core/interp/font_loading.h"

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/document/font_product_cache.h"
#include "core/document/pdf_document.h"
#include "core/font/font_encoding.h"
#include "core/font/pdf_cid_font.h"
#include "core/interp/detail/resolved_value.h"

namespace kordune {
namespace {

using interp_detail::ResolvedValue;
using Bytes = std::vector<std::uint8_t>;
using Kind = FontProductCache::Kind;

// A product with the bytes decoded to make it. A form's budget is charged those bytes on every
// use, cached or not, so that what a page shows never depends on caching.
template <class T>
struct Charged {
  std::shared_ptr<const T> value;
  std::size_t decoded_bytes = 0;
};

// The bytes of a stream-valued entry: decoded through the document, or without one its
// decoded data when it holds some, else its raw bytes. A reference is followed; anything else,
// and a stream that fails to decode, gives none.
std::optional<Bytes> stream_bytes(const PDFObject& value, const PDFDocument* doc) {
  const ResolvedValue resolved(value, doc);
  const PDFStream* stream = resolved.stream();
  if (stream == nullptr) return std::nullopt;
  if (doc != nullptr) {
    auto decoded = doc->decode_stream(*stream);
    if (!decoded) return std::nullopt;
    return std::move(*decoded);
  }
  if (stream->data) return *stream->data;
  const std::span<const std::uint8_t> raw = stream->get_rawdata();
  return Bytes(raw.begin(), raw.end());
}

// Whether a font entry's value stands for something: not null, and for a reference one that
// resolves to an object other than null. Any other value counts as an absent entry.
bool usable(const PDFObject& value, const PDFDocument* doc) {
  const ResolvedValue resolved(value, doc);
  return resolved.get() != nullptr && !resolved.get()->is_null();
}

// Settles the entry `key` of a font dictionary: an unusable value is removed, so that the entry
// reads as absent; a reference is replaced by a copy of the object it resolves to.
void settle_entry(Dict& spec, std::string_view key, const PDFDocument* doc) {
  PDFObject* value = spec.get(key);
  if (value == nullptr) return;
  const ResolvedValue resolved(*value, doc);
  if (resolved.get() == nullptr || resolved.get()->is_null()) {
    spec.erase(key);
    return;
  }
  if (value->ref_if() != nullptr) *value = *resolved.get();
}

// The font's Encoding settled: removed when unusable. For an encoding given by reference, the
// reference is replaced by the encoding itself and the document's shared map for it is
// returned; none otherwise.
PDFCIDFont::Cid2UnicodeHandle settle_encoding(Dict& spec, const PDFDocument* doc) {
  PDFObject* encoding = spec.get("Encoding");
  if (encoding == nullptr) return nullptr;
  const ResolvedValue resolved(*encoding, doc);
  if (resolved.get() == nullptr || resolved.get()->is_null()) {
    spec.erase("Encoding");
    return nullptr;
  }
  const PDFObjRef* ref = encoding->ref_if();
  if (ref == nullptr) return nullptr;
  PDFCIDFont::Cid2UnicodeHandle map =
      doc->get_or_build_font_encoding(ref->objid, *resolved.get(), build_font_encoding);
  // Of an encoding dictionary the font reads only the map the document shares: it is not copied
  // for every font that names it, however large it is. (The font sees a reference, which is no
  // CMap, as it sees a dictionary.)
  if (map == nullptr || resolved.dict() == nullptr) *encoding = *resolved.get();
  return map;
}

// The product of a stream-valued entry (`value`, a stream or a reference to one) that `make`
// builds. Through a reference with a document it is built once per document and shared, under
// the reference's object number; a stream given directly is built for this use alone.
template <class T, class Make>
Charged<T> stream_product(const PDFObject& value, const PDFDocument* doc, Kind kind, Make make) {
  const PDFObjRef* ref = value.ref_if();
  if (doc == nullptr || ref == nullptr) return make();
  const auto product = doc->font_products().get_or_build(kind, ref->objid, [&] {
    auto made = std::make_shared<const Charged<T>>(make());
    return FontProductCache::Product{made, made->value ? approx_heap_bytes(*made->value) : 0};
  });
  return *std::static_pointer_cast<const Charged<T>>(product);
}

// A Unicode map made from the decoded bytes of a stream-valued entry.
Charged<DynUnicodeMap> unicode_map_product(
    const PDFObject& value, const PDFDocument* doc, Kind kind,
    SharedUnicodeMap (*make)(std::span<const std::uint8_t>)) {
  return stream_product<DynUnicodeMap>(value, doc, kind, [&]() -> Charged<DynUnicodeMap> {
    std::optional<Bytes> bytes = stream_bytes(value, doc);
    if (!bytes) return {};
    return {make(*bytes), bytes->size()};
  });
}

// The font one Font entry makes, with the bytes of the streams decoded for it; none when the
// entry is not a font dictionary or a reference to one.
Charged<PDFCIDFont> build_font(const std::string& name, const PDFObject& value,
                               const PDFDocument* doc) {
  const ResolvedValue resolved(value, doc);
  if (resolved.dict() == nullptr) return {};
  Dict spec = *resolved.dict();

  const PDFObject* subtype = spec.get("Subtype");
  const bool is_type0 = subtype != nullptr && subtype->is_name("Type0");
  if (is_type0) {
    if (std::optional<Dict> descendant = get_descendant_font_spec(spec, doc)) {
      // The parent's ToUnicode and Encoding win over the descendant's own, unless unusable.
      for (std::string_view key : {"ToUnicode", "Encoding"}) {
        const PDFObject* parent_value = spec.get(key);
        if (parent_value != nullptr && usable(*parent_value, doc)) {
          descendant->set(std::string(key), *parent_value);
        }
      }
      spec = std::move(*descendant);
    }
  }
  // The Encoding entry as given: an embedded CMap reached through it is shared under its number.
  std::optional<PDFObject> encoding_entry;
  if (const PDFObject* encoding = spec.get("Encoding")) encoding_entry = *encoding;

  // Entries that do not resolve, or are null, count as absent. (Of the other entries, a value
  // of the wrong type, an unresolved reference included, reads as absent already; a ToUnicode
  // that gives no stream counts as absent, and keeps its reference, under whose number its map
  // is shared.)
  PDFCIDFont::Cid2UnicodeHandle encoding_map = settle_encoding(spec, doc);
  for (std::string_view key : {"Widths", "W"}) settle_entry(spec, key, doc);
  // A descriptor given by reference is read where it stands, not copied for every font that
  // names it.
  std::optional<ResolvedValue> descriptor;
  if (const PDFObject* value = spec.get("FontDescriptor"); value && value->ref_if()) {
    descriptor.emplace(*value, doc);
    if (descriptor->get() == nullptr || descriptor->get()->is_null()) {
      spec.erase("FontDescriptor");
      descriptor.reset();
    }
  }

  std::size_t decoded = 0;
  PDFCIDFont::StreamProducts products;
  products.tounicode = [&] {
    const PDFObject* tounicode = spec.get("ToUnicode");
    if (tounicode == nullptr) return SharedUnicodeMap();
    Charged<DynUnicodeMap> map =
        unicode_map_product(*tounicode, doc, Kind::ToUnicode, make_tounicode_product);
    decoded += map.decoded_bytes;
    return map.value;
  };
  // Asked for only when the font's text needs the TrueType cmap table.
  products.truetype = [&] {
    const PDFObject* value = spec.get("FontDescriptor");
    if (value == nullptr) return SharedUnicodeMap();
    const ResolvedValue descriptor(*value, doc);
    const PDFObject* fontfile = descriptor.dict() ? descriptor.dict()->get("FontFile2") : nullptr;
    if (fontfile == nullptr) return SharedUnicodeMap();
    Charged<DynUnicodeMap> map =
        unicode_map_product(*fontfile, doc, Kind::TrueTypeCMap, make_truetype_product);
    decoded += map.decoded_bytes;
    return map.value;
  };
  if (encoding_entry && encoding_entry->ref_if()) {
    products.embedded_cmap = [&] {
      const PDFObject* encoding = spec.get("Encoding");
      if (encoding == nullptr || encoding->stream_if() == nullptr) return SharedFontCMap();
      auto make = [&] {
        return Charged<FontCMap>{make_embedded_cmap_product(*encoding->stream_if()), 0};
      };
      return stream_product<FontCMap>(*encoding_entry, doc, Kind::EmbeddedCMap, make).value;
    };
  }
  auto font = std::make_shared<const PDFCIDFont>(PDFCIDFont::new_with_products(
      spec, products, is_type0, name, std::move(encoding_map),
      descriptor ? descriptor->dict() : nullptr));
  return {std::move(font), decoded};
}

// What a loaded table holds: its fonts (counted in full, though the document's font cache may
// share them) and its map nodes.
std::size_t table_bytes(const LoadedFonts& loaded) {
  constexpr std::size_t kNode = 64;
  std::size_t bytes = 0;
  for (const auto& [name, font] : loaded.fonts) {
    bytes += kNode + name.capacity() + sizeof(PDFCIDFont) + font->approx_heap_bytes();
  }
  return bytes;
}

}  // namespace

std::optional<Dict> get_descendant_font_spec(const Dict& spec, const PDFDocument* doc) {
  const PDFObject* descendants = spec.get("DescendantFonts");
  if (descendants == nullptr) return std::nullopt;
  const ResolvedValue list(*descendants, doc);
  const PDFObject::Array* fonts = list.array();
  if (fonts == nullptr || fonts->empty()) return std::nullopt;
  const ResolvedValue first(fonts->front(), doc);
  if (const Dict* dict = first.dict()) return *dict;
  return std::nullopt;
}

std::optional<Bytes> extract_tounicode(const Dict& spec, const PDFDocument* doc) {
  const PDFObject* value = spec.get("ToUnicode");
  return value ? stream_bytes(*value, doc) : std::nullopt;
}

std::optional<Bytes> extract_fontfile2(const Dict& spec, const PDFDocument* doc) {
  const PDFObject* value = spec.get("FontDescriptor");
  if (value == nullptr) return std::nullopt;
  const ResolvedValue descriptor(*value, doc);
  const Dict* dict = descriptor.dict();
  if (dict == nullptr) return std::nullopt;
  const PDFObject* fontfile = dict->get("FontFile2");
  return fontfile ? stream_bytes(*fontfile, doc) : std::nullopt;
}

std::shared_ptr<const PDFCIDFont> load_font(const std::string& name, const PDFObject& value,
                                            const PDFDocument* doc, std::size_t& decoded_bytes) {
  const PDFObjRef* ref = value.ref_if();
  if (doc == nullptr || ref == nullptr) {
    Charged<PDFCIDFont> font = build_font(name, value, doc);
    decoded_bytes += font.decoded_bytes;
    return font.value;
  }
  // The font a dictionary gives is the same wherever the dictionary is used, unless it reports
  // the resource name it was loaded under; such a font is built again for every use.
  const auto product = doc->font_products().get_or_build(Kind::Font, ref->objid, [&] {
    auto font = std::make_shared<const Charged<PDFCIDFont>>(build_font(name, value, doc));
    if (!font->value) return FontProductCache::Product{font, 0};
    return FontProductCache::Product{font, sizeof(PDFCIDFont) + font->value->approx_heap_bytes(),
                                     !font->value->uses_fallback_name()};
  });
  const auto& font = *std::static_pointer_cast<const Charged<PDFCIDFont>>(product);
  decoded_bytes += font.decoded_bytes;
  return font.value;
}

FontTable load_font_table(const Dict& resources, std::optional<std::uint32_t> resources_objid,
                          const PDFDocument* doc) {
  const PDFObject* fonts = resources.get("Font");
  if (fonts == nullptr) return FontTable();
  auto load = [&] {
    auto loaded = std::make_shared<LoadedFonts>();
    loaded->decoded_bytes = load_fonts(loaded->fonts, resources, doc);
    return loaded;
  };
  std::optional<std::pair<Kind, std::uint32_t>> key;
  if (const PDFObjRef* ref = fonts->ref_if()) {
    key.emplace(Kind::FontTable, ref->objid);
  } else if (resources_objid) {
    key.emplace(Kind::ResourceFonts, *resources_objid);
  }
  if (doc == nullptr || !key) return FontTable(load());
  const auto product = doc->font_products().get_or_build(key->first, key->second, [&] {
    std::shared_ptr<const LoadedFonts> loaded = load();
    return FontProductCache::Product{loaded, table_bytes(*loaded)};
  });
  return FontTable(std::static_pointer_cast<const LoadedFonts>(product));
}

std::size_t load_fonts(FontMap& fontmap, const Dict& resources, const PDFDocument* doc) {
  std::size_t decoded_bytes = 0;
  const PDFObject* fonts = resources.get("Font");
  if (fonts == nullptr) return decoded_bytes;
  const ResolvedValue table(*fonts, doc);
  const Dict* entries = table.dict();
  if (entries == nullptr) return decoded_bytes;
  for (const auto& [name, value] : *entries) {
    if (auto font = load_font(name, value, doc, decoded_bytes)) {
      fontmap.insert_or_assign(name, std::move(font));
    }
  }
  return decoded_bytes;
}

}  // namespace kordune
