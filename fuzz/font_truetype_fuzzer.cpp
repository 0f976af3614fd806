// Reads arbitrary bytes as a TrueType font program and inverts its cmap table. The reader may
// report an error value, but never crash or run out of proportion to the input; a successful
// read had a non-empty code-to-glyph table, and the inverse holds exactly one text for each
// glyph that a Unicode scalar value reaches, the text of one of those codes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>

#include "core/font/detail/unicode_text.h"
#include "core/font/truetype_font.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 18;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  auto map = kordune::create_unicode_map_from_ttf(bytes);
  auto font = kordune::TrueTypeFont::open(bytes);
  if (!font) {
    if (map) __builtin_trap();
    return 0;
  }
  auto table = font->read_char2gid();
  if (map.has_value() != table.has_value()) __builtin_trap();
  if (!map) return 0;
  if (table->empty()) __builtin_trap();
  std::unordered_set<std::uint32_t> reached;
  std::unordered_set<std::string> pairs;  // "glyph:text" for every scalar code
  for (const auto& [code, glyph] : *table) {
    if (glyph > 0xFFFF) __builtin_trap();
    if (!kordune::font_detail::is_scalar_value(code)) continue;
    reached.insert(glyph);
    pairs.insert(std::to_string(glyph) + ":" + kordune::font_detail::utf8_of(code));
  }
  if (map->cid2unichr().size() != reached.size()) __builtin_trap();
  for (const auto& [glyph, text] : map->cid2unichr()) {
    if (!pairs.count(std::to_string(glyph) + ":" + text)) __builtin_trap();
  }
  return 0;
}
