// Code-to-CID maps of Type0 fonts: the map a CMap name stands for, and the map an embedded CMap
// stream defines (code space ranges, cidrange and cidchar blocks, and a usecmap of a name).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/font/cmap.h"

namespace kordune {

// The identities become IdentityCMap or IdentityCMapByte; the two-byte CJK names a CMap in which
// every two-byte code is its own CID; any other name an empty CMap. Vertical when the name ends
// with V; the CMap carries the name as its "CMapName" attribute.
DynCMap cmap_for_name(std::string_view name);

// What the stream dictionary of an embedded CMap says about it.
struct EmbeddedCMapInfo {
  std::optional<std::string> name;     // "CMapName"
  std::optional<std::int64_t> wmode;   // "WMode"
  std::optional<std::string> usecmap;  // "UseCMap", when a name
};

// The CMap an embedded CMap's text defines. The dictionary's entries win over the text's own
// definitions; the writing mode falls back to the name's final V. A usecmap name adds that
// name's mappings after the CMap's own, so the CMap's own entries take precedence. When neither
// the text nor usecmap gives a single mapping, the map the name stands for is used instead.
DynCMap parse_embedded_cmap(std::span<const std::uint8_t> data, const EmbeddedCMapInfo& info);

}  // namespace kordune
