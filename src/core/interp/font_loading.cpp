#include "core/interp/font_loading.h"

#include <span>
#include <string_view>
#include <utility>

#include "core/document/pdf_document.h"
#include "core/font/font_encoding.h"
#include "core/font/pdf_cid_font.h"
#include "core/interp/detail/resolved_value.h"

namespace kordune {
namespace {

using interp_detail::ResolvedValue;
using Bytes = std::vector<std::uint8_t>;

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

std::span<const std::uint8_t> span_of(const std::optional<Bytes>& bytes) {
  return bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
}

// Replaces a reference stored under `key` by a copy of the object it resolves to.
void resolve_entry(Dict& spec, std::string_view key, const PDFDocument* doc) {
  PDFObject* value = spec.get(key);
  if (value == nullptr || value->ref_if() == nullptr || doc == nullptr) return;
  if (auto resolved = doc->resolve_shared(*value)) *value = **resolved;
}

// The document's shared map for an encoding given by reference (the reference is then replaced
// by the encoding itself); none for any other Encoding value.
PDFCIDFont::Cid2UnicodeHandle shared_encoding(Dict& spec, const PDFDocument* doc) {
  PDFObject* encoding = spec.get("Encoding");
  if (encoding == nullptr || doc == nullptr) return nullptr;
  const PDFObjRef* ref = encoding->ref_if();
  if (ref == nullptr) return nullptr;
  auto resolved = doc->resolve_shared(*encoding);
  if (!resolved) return nullptr;
  PDFCIDFont::Cid2UnicodeHandle map =
      doc->get_or_build_font_encoding(ref->objid, **resolved, build_font_encoding);
  *encoding = **resolved;
  return map;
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

std::shared_ptr<PDFCIDFont> load_font(const std::string& name, const PDFObject& value,
                                      const PDFDocument* doc, std::size_t& decoded_bytes) {
  const ResolvedValue resolved(value, doc);
  if (resolved.dict() == nullptr) return nullptr;
  Dict spec = *resolved.dict();

  const PDFObject* subtype = spec.get("Subtype");
  const bool is_type0 = subtype != nullptr && subtype->is_name("Type0");
  std::optional<Bytes> tounicode;
  if (is_type0) {
    if (std::optional<Dict> descendant = get_descendant_font_spec(spec, doc)) {
      // The parent's ToUnicode and Encoding win over the descendant's own.
      for (std::string_view key : {"ToUnicode", "Encoding"}) {
        if (const PDFObject* parent_value = spec.get(key)) {
          descendant->set(std::string(key), *parent_value);
        }
      }
      spec = std::move(*descendant);
    }
  }
  tounicode = extract_tounicode(spec, doc);

  PDFCIDFont::Cid2UnicodeHandle encoding_map = shared_encoding(spec, doc);
  for (std::string_view key : {"Widths", "W", "FontDescriptor"}) resolve_entry(spec, key, doc);
  const std::optional<Bytes> truetype = extract_fontfile2(spec, doc);

  decoded_bytes += span_of(tounicode).size() + span_of(truetype).size();
  return std::make_shared<PDFCIDFont>(PDFCIDFont::new_with_ttf_and_cid2unicode(
      spec, span_of(tounicode), span_of(truetype), is_type0, name, std::move(encoding_map)));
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
