// Reads arbitrary bytes as a CMap data file and builds from it a CMap and both unicode maps.
// The first byte picks the form: odd, the rest is the gzip file itself (header, checksums and
// the size cap at work); even, the rest is the JSON text, compressed here so that mutations
// reach the JSON reader and the builders. Every outcome must be a map or an error value.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/font/cmap_data_file.h"

namespace {

constexpr std::size_t kMaxInput = 1 << 16;
constexpr std::size_t kMaxDecompressed = 8 << 20;  // keeps runs quick; the cap itself is fixed

std::vector<std::uint8_t> gzip(std::span<const std::uint8_t> text) {
  z_stream zs{};
  if (deflateInit2(&zs, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<std::uint8_t> out(deflateBound(&zs, static_cast<uLong>(text.size())) + 64);
  zs.next_in = const_cast<Bytef*>(text.data());
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (status != Z_STREAM_END) __builtin_trap();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::vector<std::uint8_t> compressed;
  if ((data[0] & 1) == 0) compressed = gzip(rest);
  const std::span<const std::uint8_t> file = (data[0] & 1) ? rest : std::span(compressed);

  kordune::CMapDataResult<kordune::CMapDataValue> document =
      kordune::parse_cmap_data(file, "fuzz.json.gz", kMaxDecompressed);
  if (!document) return 0;
  const std::string_view name = (data[0] & 2) ? "Fuzz-V" : "Fuzz-H";
  if (auto cmap = kordune::cmap_from_data(name, *document)) {
    std::vector<std::uint32_t> cids = kordune::decode_all(*cmap, rest);
    if (cids.size() > rest.size()) __builtin_trap();  // every CID takes at least one byte
  }
  for (bool vertical : {false, true}) {
    if (auto map = kordune::unicode_map_from_data(name, vertical, *document)) {
      for (const auto& [cid, text] : map->cid2unichr) {
        if (map->map.get_unichr(cid) != text) __builtin_trap();
      }
    }
  }
  return 0;
}
