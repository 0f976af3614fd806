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
#include <variant>
#include <vector>

#include "core/codec/stream_decoder.h"
#include "core/result.h"

namespace kordune::image {

using Bytes = std::vector<std::uint8_t>;

// Filters beyond this many are not applied: each may expand its input up to the limit again.
inline constexpr std::size_t kMaxFilters = FilterLimits{}.max_filter_chain;

// True for the names of the image codecs at which decoding stops.
bool is_image_codec(std::string_view filter_name);
// True for the filters this decoding undoes (Flate, LZW, ASCII85, ASCIIHex, RunLength); the
// others (image codecs, CCITTFaxDecode, Crypt, unknown names) leave their data encoded.
bool is_undone_filter(std::string_view filter_name);

// Decoded bytes that stay the raw input itself while no step has changed them, so that data
// without filters to undo is never copied. A borrowed input must outlive this.
class DecodedBytes {
 public:
  explicit DecodedBytes(std::span<const std::uint8_t> raw) : bytes_(raw) {}
  explicit DecodedBytes(Bytes owned) : bytes_(std::move(owned)) {}

  std::span<const std::uint8_t> view() const;
  std::size_t size() const { return view().size(); }
  // Keeps the first `size` bytes (at most size()).
  void truncate(std::size_t size);
  // The bytes as a buffer of their own (a copy when they are still borrowed).
  Bytes take() &&;

 private:
  std::variant<std::span<const std::uint8_t>, Bytes> bytes_;
};

// Decodes `raw` through `filters` in order. Without a limit there is no size test (each codec
// still stops at its own cap of 256 MiB).
Result<DecodedBytes> decode_image_data(std::span<const std::uint8_t> raw,
                                       std::span<const FilterStep> filters,
                                       std::optional<std::size_t> limit);
// decode_image_data, as a buffer of its own.
Result<Bytes> decode_stream_data_limited(std::span<const std::uint8_t> raw,
                                         std::span<const FilterStep> filters,
                                         std::optional<std::size_t> limit);

// Inflates a zlib stream in pieces of at most 8192 bytes, failing before a piece would take the
// output past `limit`. Data that ends before the end of the deflate stream gives what it holds.
Result<Bytes> flate_decode_limited(std::span<const std::uint8_t> data,
                                   std::optional<std::size_t> limit);

// DecodeError "decoded data exceeds expected size (<length> > <limit>)" when bytes is longer.
Result<Bytes> enforce_max_len(Bytes bytes, std::optional<std::size_t> limit);
// That error.
PdfError exceeds_expected_size(std::size_t length, std::size_t limit);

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
