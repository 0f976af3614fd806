// Runs arbitrary bytes through the image exporter's limited stream decoding. The first byte picks
// two filters, the second the predictor parameters, the third the limit. Only bytes that no
// decoding step touched (image codecs and unknown filters pass them on) may exceed the limit,
// and the decoding that borrows untouched bytes gives the same bytes as the one that copies.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/image/limited_decode.h"
#include "core/model/object.h"

namespace {
constexpr std::size_t kMaxInput = 1 << 16;
constexpr std::string_view kFilters[] = {"FlateDecode", "LZW",  "A85",         "AHx",
                                         "RL",          "DCT",  "JBIG2Decode", "CCITTFaxDecode"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > kMaxInput) return 0;
  const std::uint8_t pick = data[0], shape = data[1];
  kordune::Dict parms;
  const std::int64_t predictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  parms.set("Predictor", kordune::PDFObject(predictors[shape & 7]));
  parms.set("Columns", kordune::PDFObject(static_cast<std::int64_t>((shape >> 3) & 3) * 7 - 1));
  parms.set("Colors", kordune::PDFObject(static_cast<std::int64_t>(shape >> 6)));
  parms.set("BitsPerComponent", kordune::PDFObject(std::int64_t{(shape & 0x20) ? 1 : 8}));
  parms.set("EarlyChange", kordune::PDFObject(static_cast<std::int64_t>(pick & 1)));
  const kordune::FilterStep steps[] = {
      {kFilters[(pick >> 1) & 7], &parms},
      {kFilters[(pick >> 4) & 7], (pick & 0x80) ? &parms : nullptr}};
  const std::optional<std::size_t> limit =
      data[2] == 0 ? std::nullopt : std::optional<std::size_t>(std::size_t{data[2]} << 10);
  const std::span<const std::uint8_t> input(data + 3, size - 3);
  auto out = kordune::image::decode_stream_data_limited(input, steps, limit);
  if (out && limit && out->size() > *limit &&
      !std::equal(out->begin(), out->end(), input.begin(), input.end())) {
    __builtin_trap();
  }
  auto view = kordune::image::decode_image_data(input, steps, limit);
  if (view.has_value() != out.has_value()) __builtin_trap();
  if (view && !std::ranges::equal(view->view(), *out)) __builtin_trap();
  return 0;
}
