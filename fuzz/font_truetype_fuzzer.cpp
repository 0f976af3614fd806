// Reads arbitrary bytes as a TrueType font program and inverts its cmap table. The reader may
// report an error value, but never crash or run out of proportion to the input.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/font/truetype_font.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 18;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  auto map = kordune::create_unicode_map_from_ttf(std::span<const std::uint8_t>(data, size));
  if (map && map->is_empty()) __builtin_trap();  // a successful read always maps something
  if (map) {
    for (const auto& [glyph, text] : map->cid2unichr()) {
      if (glyph > 0xFFFF || text.empty()) __builtin_trap();
    }
  }
  return 0;
}
