// Runs arbitrary bytes through the stream codecs and predictors. The first byte picks the
// filter, the second the predictor parameters. No decoder may fail, crash or exceed its cap,
// and a chain of FlateDecode steps decoded on demand, in pieces, gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/codec/inflate_chain.h"
#include "core/codec/predictor.h"
#include "core/codec/stream_decoder.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
constexpr std::size_t kCap = 1 << 20;
constexpr std::string_view kFilters[] = {"FlateDecode", "LZWDecode", "ASCII85Decode",
                                         "ASCIIHexDecode", "RunLengthDecode", "DCTDecode"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const std::uint8_t pick = data[0];
  const std::uint8_t shape = data[1];
  kordune::Dict parms;
  parms.set("Predictor", kordune::PDFObject(static_cast<std::int64_t>(shape & 0x10 ? 2 : 10 + (shape & 7))));
  parms.set("Columns", kordune::PDFObject(static_cast<std::int64_t>((shape >> 5) * 3 + 1)));
  parms.set("Colors", kordune::PDFObject(static_cast<std::int64_t>((shape & 8) ? 3 : 1)));
  parms.set("BitsPerComponent", kordune::PDFObject(static_cast<std::int64_t>(1 << (pick >> 6))));
  parms.set("EarlyChange", kordune::PDFObject(static_cast<std::int64_t>(pick & 1)));
  const kordune::FilterStep steps[] = {
      {kFilters[(pick >> 1) % 6], (pick & 0x20) ? &parms : nullptr},
      {kFilters[(pick >> 3) % 6], nullptr},
  };
  std::vector<std::uint8_t> input(data + 2, data + size);
  kordune::FilterLimits limits{kCap, 2};
  const std::size_t count = (pick & 0x40) ? 2 : 1;
  auto out = kordune::decode_filter_chain(input, std::span(steps, count), limits);
  if (out.size() > kCap) __builtin_trap();
  bool all_flate = true;
  for (std::size_t i = 0; i < count; ++i) {
    all_flate = all_flate && steps[i].name == "FlateDecode" && steps[i].parms == nullptr;
  }
  if (all_flate) {
    kordune::InflateChain chain(kordune::SharedBytes::copy_of(input), count, kCap);
    std::vector<std::uint8_t> pieces;
    while (!chain.finished()) chain.read_into(pieces, 1 + shape * 61);
    if (pieces != out) __builtin_trap();
  }
  return 0;
}
