// Reads arbitrary bytes as a TrueType font program and inverts its cmap table. The reader may
// report an error value, but never crash or run out of proportion to the input; a successful
// read had a non-empty code-to-glyph table, and the inverse holds exactly one text for each
// glyph that a Unicode scalar value reaches, the text of one of those codes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>

#include "core/font/detail/unicode_text.h"
#include "core/font/truetype_font.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 18;

// The code point of a text of exactly one UTF-8 character.
std::optional<std::uint32_t> only_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<std::uint8_t>(text[0]);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() != length) return std::nullopt;
  std::uint32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    cp = (cp << 6) | (static_cast<std::uint8_t>(text[i]) & 0x3F);
  }
  return cp;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  auto font = kordune::TrueTypeFont::open(bytes);
  if (!font) return 0;
  auto table = font->read_char2gid();
  auto map = font->create_unicode_map();
  if (map.has_value() != table.has_value()) __builtin_trap();
  if (!map) return 0;
  if (table->empty()) __builtin_trap();
  std::unordered_set<std::uint32_t> reached;
  for (const auto& [code, glyph] : *table) {
    if (glyph > 0xFFFF) __builtin_trap();
    if (kordune::font_detail::is_scalar_value(code)) reached.insert(glyph);
  }
  if (map->cid2unichr().size() != reached.size()) __builtin_trap();
  for (const auto& [glyph, text] : map->cid2unichr()) {
    auto code = only_code_point(text);
    if (!code) __builtin_trap();
    auto it = table->find(*code);
    if (it == table->end() || it->second != glyph) __builtin_trap();
  }
  return 0;
}
