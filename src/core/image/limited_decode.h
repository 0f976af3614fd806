// The image exporter's own stream decoding: undoes a stream's transport filters (Flate, LZW,
// ASCII85, ASCIIHex, RunLength, with the TIFF and PNG predictors), stops before the first image
// codec (DCT, JPX, JBIG2), and fails as soon as the output passes a size limit, so that a small
// hostile stream cannot make the exporter allocate without bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/codec/stream_decoder.h"
#include "core/result.h"

namespace kordune::image {

using Bytes = std::vector<std::uint8_t>;

// Filters beyond this many are not applied: each may expand its input up to the limit again.
inline constexpr std::size_t kMaxFilters = FilterLimits{}.max_filter_chain;

// True for the names of the image codecs at which decoding stops.
bool is_image_codec(std::string_view filter_name);

// Decodes `raw` through `filters` in order. Without a limit there is no size test (each codec
// still stops at its own cap of 256 MiB).
Result<Bytes> decode_stream_data_limited(std::span<const std::uint8_t> raw,
                                         std::span<const FilterStep> filters,
                                         std::optional<std::size_t> limit);

// Inflates a zlib stream in pieces of at most 8192 bytes, failing before a piece would take the
// output past `limit`. Data that ends before the end of the deflate stream gives what it holds.
Result<Bytes> flate_decode_limited(std::span<const std::uint8_t> data,
                                   std::optional<std::size_t> limit);

// DecodeError "decoded data exceeds expected size (<length> > <limit>)" when bytes is longer.
Result<Bytes> enforce_max_len(Bytes bytes, std::optional<std::size_t> limit);

// TIFF predictor 2 for 8-bit components; other depths, and a row length (colours x columns) that
// is not positive or above `max_row`, leave the bytes unchanged.
Bytes apply_tiff_predictor(Bytes bytes, std::int64_t colors, std::int64_t columns,
                           std::int64_t bits_per_component, std::size_t max_row);

// PNG predictors: stored rows of one filter-type byte and ceil(colours x bpc x columns / 8)
// bytes; a trailing partial row is dropped. A filter type above 4 fails with "invalid PNG
// predictor". A row length that is not positive or above `max_row` leaves the bytes unchanged.
Result<Bytes> apply_png_predictor(std::span<const std::uint8_t> bytes, std::int64_t colors,
                                  std::int64_t bits_per_component, std::int64_t columns,
                                  std::size_t max_row);

}  // namespace kordune::image
