// The products of a font's streams that fonts share rather than own: the Unicode map parsed from
// a ToUnicode stream or read from an embedded TrueType program, and the code-to-CID decoder of
// the Encoding entry. Each is immutable once made, so one product may serve every font built
// from the same stream, on any thread (the document caches them, font_product_cache.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>

#include "core/font/cmap.h"
#include "core/font/unicode_map.h"
#include "core/model/object.h"

namespace kordune {

using SharedUnicodeMap = std::shared_ptr<const DynUnicodeMap>;

// A font's code-to-CID decoder. For an embedded CMap that maps codes, also the lowest code of
// each CID it maps explicitly, since the font's ToUnicode map is then keyed by codes.
struct FontCMap {
  DynCMap cmap;
  std::unordered_map<std::uint32_t, std::uint32_t> code_of_cid;
};
using SharedFontCMap = std::shared_ptr<const FontCMap>;

// The map of decoded ToUnicode data; null when the data is empty or maps nothing.
SharedUnicodeMap make_tounicode_product(std::span<const std::uint8_t> data);
// The glyph-to-text map of a TrueType program's cmap table; null when it cannot be read.
SharedUnicodeMap make_truetype_product(std::span<const std::uint8_t> ttf_data);
// The decoder an embedded CMap stream defines (its bytes undone through the filters its
// dictionary names), with its code index.
SharedFontCMap make_embedded_cmap_product(const PDFStream& stream);
// The decoder of a font dictionary's Encoding entry: a CMap name, an embedded CMap stream, or
// an empty horizontal CMap for anything else.
SharedFontCMap make_cmap_product(const Dict& spec);
// The built-in map of Japanese fonts without ToUnicode data, made once per process.
SharedUnicodeMap shared_jis_unicode_map();

// The heap bytes a product holds, estimated for the cache's bound.
std::size_t approx_heap_bytes(const DynUnicodeMap& map);
std::size_t approx_heap_bytes(const FontCMap& cmap);

}  // namespace kordune
