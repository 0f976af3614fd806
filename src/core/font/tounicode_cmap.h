// parse_tounicode_cmap: reads a font's ToUnicode CMap (bfchar, bfrange, cidchar and cidrange
// blocks) into a UnicodeMap from code to text.
#pragma once

#include <cstdint>
#include <span>

#include "core/font/unicode_map.h"

namespace kordune {

// Never fails: malformed entries are skipped one by one, and text without mapping blocks gives
// an empty map. The map has no attributes and is horizontal.
UnicodeMap parse_tounicode_cmap(std::span<const std::uint8_t> data);

}  // namespace kordune
