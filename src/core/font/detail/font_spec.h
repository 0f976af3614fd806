// Readers of font dictionary entries shared by the font construction steps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/font/cmap.h"
#include "core/model/object.h"

namespace kordune::font_detail {

// A Name as text (one character per byte), or a String whose bytes are valid UTF-8.
std::optional<std::string> text_of(const PDFObject* value);

// The code-to-CID decoder the dictionary's Encoding describes: a CMap name, or an embedded
// CMap stream; anything else gives an empty horizontal CMap.
DynCMap get_cmap_from_spec(const Dict& spec);

// The decoder an embedded CMap stream defines (cmap_for_name when it maps nothing).
DynCMap embedded_cmap(const PDFStream& stream);

// "Registry-Ordering" of CIDSystemInfo, when both are strings.
std::optional<std::string> get_cidcoding(const Dict& spec);

// The bytes of an embedded stream: its decoded data when it holds some, else its raw bytes
// run through the filters named in its dictionary (at most `max_bytes` of output).
std::vector<std::uint8_t> stream_content(const PDFStream& stream, std::size_t max_bytes);

}  // namespace kordune::font_detail
