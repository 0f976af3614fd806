/*
 * Makes the shared, immutable products of font streams and estimates their heap size. The make
 * functions parse first and wrap the result in a shared_ptr to const, returning null for Unicode
 * maps that could not be made or are empty. CMap products differ: they exist even when nothing is
 * mapped, and those from an embedded stream also pass through with_code_index. The
 * approx_heap_bytes overloads walk the finished products.
 */
#include "core/font/font_products.h"

#include <utility>

#include "core/font/detail/font_spec.h"
#include "core/font/tounicode_cmap.h"
#include "core/font/truetype_font.h"
#include "core/utils/built_once.h"

namespace kordune {
namespace {

// Per entry of a hash map: the node with its key and value, and its share of the buckets.
constexpr std::size_t kHashNode = 32;

std::size_t string_heap(const std::string& text) {
  // Short strings live inside the object itself.
  return text.capacity() > 15 ? text.capacity() + 1 : 0;
}

FontCMap with_code_index(DynCMap decoder) {
  FontCMap out{std::move(decoder), {}};
  const CMap* cmap = std::get_if<CMap>(&out.cmap);
  if (cmap == nullptr || !cmap->has_mappings()) return out;
  for (const auto& [code, cid] : cmap->explicit_mappings()) {
    // A longer code does not fit the 32-bit value used in the index.
    if (code.size() > 4) continue;
    std::uint32_t value = 0;
    for (char c : code) value = (value << 8) | static_cast<unsigned char>(c);
    auto [it, inserted] = out.code_of_cid.try_emplace(cid, value);
    // Keeps the lowest code whatever the iteration order: if codes 0x41 and 0x20 both map to CID
    // 5, the index holds 0x20 for it.
    if (!inserted && value < it->second) it->second = value;
  }
  return out;
}

}  // namespace

SharedUnicodeMap make_tounicode_product(std::span<const std::uint8_t> data) {
  if (data.empty()) return nullptr;
  UnicodeMap map = parse_tounicode_cmap(data);
  if (map.is_empty()) return nullptr;
  return std::make_shared<const DynUnicodeMap>(std::move(map));
}

SharedUnicodeMap make_truetype_product(std::span<const std::uint8_t> ttf_data) {
  if (ttf_data.empty()) return nullptr;
  auto map = create_unicode_map_from_ttf(ttf_data);
  if (!map) return nullptr;
  return std::make_shared<const DynUnicodeMap>(std::move(*map));
}

SharedFontCMap make_embedded_cmap_product(const PDFStream& stream) {
  return std::make_shared<const FontCMap>(with_code_index(font_detail::embedded_cmap(stream)));
}

SharedFontCMap make_cmap_product(const Dict& spec) {
  const PDFObject* encoding = spec.get("Encoding");
  // Streams are handled here rather than by get_cmap_from_spec because they need the code index; a
  // decoder made from a name gets an empty one.
  if (encoding != nullptr && encoding->stream_if() != nullptr) {
    return make_embedded_cmap_product(*encoding->stream_if());
  }
  return std::make_shared<const FontCMap>(FontCMap{font_detail::get_cmap_from_spec(spec), {}});
}

// Each caller receives a copy of the shared_ptr, so all of them refer to the same map.
SharedUnicodeMap shared_jis_unicode_map() {
  static constinit BuiltOnce<const SharedUnicodeMap> map("JIS Unicode map");
  return map.get([] {
    return new SharedUnicodeMap(std::make_shared<const DynUnicodeMap>(create_jis_unicode_map()));
  });
}

std::size_t approx_heap_bytes(const DynUnicodeMap& map) {
  const UnicodeMap* unicode = std::get_if<UnicodeMap>(&map);
  // Other kinds of map count as 0 bytes, since the estimate covers just the entries and ranges of
  // a UnicodeMap.
  if (unicode == nullptr) return 0;
  std::size_t bytes = unicode->cid2unichr().size() * (kHashNode + sizeof(std::string));
  for (const auto& entry : unicode->cid2unichr()) bytes += string_heap(entry.second);
  for (const BfRange& range : unicode->ranges()) {
    bytes += sizeof(BfRange) + string_heap(range.unicode_bytes);
  }
  return bytes;
}

std::size_t approx_heap_bytes(const FontCMap& font_cmap) {
  std::size_t bytes = font_cmap.code_of_cid.size() * kHashNode;
  const CMap* cmap = std::get_if<CMap>(&font_cmap.cmap);
  if (cmap == nullptr) return bytes;
  for (const auto& [code, cid] : cmap->explicit_mappings()) {
    // Codes of one or two bytes are charged for the node alone; longer ones add a string object
    // and any heap text.
    bytes += kHashNode + (code.size() > 2 ? sizeof(std::string) + string_heap(code) : 0);
  }
  for (const CidRange& range : cmap->range_entries()) {
    bytes += sizeof(CidRange) + string_heap(range.start) + string_heap(range.end);
  }
  for (const CodespaceRange& range : cmap->codespace_ranges()) {
    bytes += sizeof(CodespaceRange) + string_heap(range.low) + string_heap(range.high);
  }
  return bytes;
}

}  // namespace kordune
