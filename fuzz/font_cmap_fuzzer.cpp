// Reads arbitrary bytes as a ToUnicode CMap and as an embedded CMap, then looks up and decodes
// through the results. Nothing may fail, crash, or take time or memory out of proportion.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/font/embedded_cmap.h"
#include "core/font/tounicode_cmap.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::span<const std::uint8_t> input(data, size);

  kordune::UnicodeMap unicode = kordune::parse_tounicode_cmap(input);
  for (std::uint32_t cid : {0u, 1u, 0x20u, 0x41u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu}) {
    (void)unicode.get_unichr(cid);
  }
  for (const kordune::BfRange& range : unicode.ranges()) {
    (void)unicode.get_unichr(range.cid_start);
    (void)unicode.get_unichr(range.cid_end);
  }

  kordune::DynCMap cmap = kordune::parse_embedded_cmap(input, {});
  std::vector<std::uint32_t> cids = kordune::decode_all(cmap, input);
  if (cids.size() > size) __builtin_trap();  // every CID takes at least one byte
  return 0;
}
