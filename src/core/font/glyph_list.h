// Glyph names to Unicode: the Adobe Glyph List (GLYPH_TO_CHAR, parsed once on first use from
// the built-in list text) and name2unicode, which also reads the "uniXXXX", "uXXXX[XX]",
// underscore-joined and dotted-suffix forms of glyph names.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.h"

namespace kordune {

struct GlyphNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

// Glyph name to its one Unicode character.
using GlyphToCharMap = std::unordered_map<std::string, char32_t, GlyphNameHash, std::equal_to<>>;

// The process-wide glyph table, built by its first user (BuiltOnce: fork-safe) and read
// without locks afterwards: GLYPH_TO_CHAR->find(name), GLYPH_TO_CHAR->size().
class GlyphToCharTable {
 public:
  const GlyphToCharMap& get() const;
  const GlyphToCharMap& operator*() const { return get(); }
  const GlyphToCharMap* operator->() const { return &get(); }
};

inline constexpr GlyphToCharTable GLYPH_TO_CHAR{};

// The glyph table (4,200 names), built if this is the first use.
const GlyphToCharMap& glyphname2unicode();

// The UTF-8 text of a glyph name. Fails with UnknownGlyph (holding the empty name, "notdef",
// or the failing component) or InvalidUnicode (holding the code point of a "u" form).
Result<std::string> name2unicode(std::string_view name);

}  // namespace kordune
