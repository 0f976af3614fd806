/*
 * Undoes the filters of a stream one after the other while holding each step's output to an
 * optional byte limit. decode_image_data maps a filter name to a Step, runs its codec and then the
 * predictor named in its parameters, and hands the result to the next filter. DecodedBytes carries
 * the data between steps: it starts as a borrowed view of the raw bytes and owns a buffer once a
 * step has made one. An image codec ends the loop with its data still encoded. Exceeding the limit
 * is an error; the output is not cut to fit.
 */
#include "core/image/limited_decode.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/codec/ascii85.h"
#include "core/codec/lzw.h"
#include "core/codec/output_limit.h"
#include "core/codec/predictor.h"
#include "core/codec/runlength.h"
#include "core/image/image_names.h"

namespace kordune::image {
namespace {

// Inflated data is checked against the limit after each piece, so decoding runs past it by at most
// this many bytes.
constexpr std::size_t kFlatePiece = 8192;

// Stop ends the decoding and PassThrough runs no codec; each other step stands for a codec that
// run_codec calls.
enum class Step { Flate, Ascii85, AsciiHex, Lzw, RunLength, Stop, PassThrough };

// Full names and their abbreviations are both accepted in any ASCII case, so "fl" is Flate too.
Step step_for(std::string_view name) {
  if (name_is(name, "FlateDecode") || name_is(name, "Fl")) return Step::Flate;
  if (name_is(name, "ASCII85Decode") || name_is(name, "A85")) return Step::Ascii85;
  if (name_is(name, "ASCIIHexDecode") || name_is(name, "AHx")) return Step::AsciiHex;
  if (name_is(name, "LZWDecode") || name_is(name, "LZW")) return Step::Lzw;
  if (name_is(name, "RunLengthDecode") || name_is(name, "RL")) return Step::RunLength;
  if (is_image_codec(name)) return Step::Stop;
  return Step::PassThrough;  // CCITTFaxDecode, Crypt and unknown names
}

std::optional<std::int64_t> int_param(const Dict* params, std::string_view key) {
  const PDFObject* value = params != nullptr ? params->get(key) : nullptr;
  const std::int64_t* number = value != nullptr ? value->int_if() : nullptr;
  return number != nullptr ? std::optional<std::int64_t>(*number) : std::nullopt;
}

// The row length of a predictor, or nothing when a factor is not positive or it overflows.
std::optional<std::size_t> positive_product(std::int64_t a, std::int64_t b) {
  std::int64_t product = 0;
  // The signs are tested first, since -2 times -4 would otherwise pass as a length of 8.
  if (a < 1 || b < 1 || __builtin_mul_overflow(a, b, &product)) return std::nullopt;
  return static_cast<std::size_t>(product);
}

// With a limit of 100 the cap is 101: an output of 100 bytes passes enforce_max_len and one of 101
// is an error. The largest std::size_t is used as it stands, because adding one would wrap to 0.
Result<Bytes> run_codec(Step step, std::span<const std::uint8_t> data, const Dict* params,
                        std::optional<std::size_t> limit) {
  // The codecs stop one byte past the limit, so the test below sees an overlong output without
  // the decoding having run on to its end.
  const std::size_t cap = !limit ? kDefaultMaxDecodedBytes
                          : *limit == std::numeric_limits<std::size_t>::max() ? *limit
                                                                              : *limit + 1;
  switch (step) {
    case Step::Flate:
      return flate_decode_limited(data, limit);
    case Step::Ascii85:
      return enforce_max_len(KD_TRY(ascii85decode(data, cap)), limit);
    case Step::AsciiHex:
      return enforce_max_len(KD_TRY(asciihexdecode(data)), limit);
    case Step::Lzw: {
      // Clamped before narrowing: 4294967296 becomes 1 here, where a bare cast to 32 bits would
      // give 0.
      const auto early_change = static_cast<std::int32_t>(
          std::clamp<std::int64_t>(int_param(params, "EarlyChange").value_or(1), -1, 1));
      return enforce_max_len(KD_TRY(lzwdecode_with_earlychange(data, early_change, cap)), limit);
    }
    case Step::RunLength:
      return enforce_max_len(KD_TRY(rldecode(data, cap)), limit);
    case Step::Stop:
    case Step::PassThrough:
      break;
  }
  return Bytes(data.begin(), data.end());  // not reached: these steps change nothing
}

// Predictor 2 selects the TIFF form and 10 or more the PNG form; other values, or none, leave the
// data as it is. Absent parameters take their defaults, so Predictor 12 alone means rows of one
// sample byte behind a type byte.
Result<void> run_predictor(DecodedBytes& data, const Dict* params,
                           std::optional<std::size_t> limit) {
  const std::optional<std::int64_t> predictor = int_param(params, "Predictor");
  if (!predictor) return {};
  const std::int64_t colors = int_param(params, "Colors").value_or(1);
  const std::int64_t columns = int_param(params, "Columns").value_or(1);
  const std::int64_t bpc = int_param(params, "BitsPerComponent").value_or(8);
  const std::size_t max_row = limit.value_or(kDefaultMaxDecodedBytes);
  if (*predictor == 2) {
    // take() moves an owned buffer out instead of copying it; data is then assigned anew, or the
    // error ends the decoding.
    data = DecodedBytes(KD_TRY(enforce_max_len(
        apply_tiff_predictor(std::move(data).take(), colors, columns, bpc, max_row), limit)));
  } else if (*predictor >= 10) {
    // This call takes bits per component before columns, the TIFF one after them. All are
    // std::int64_t, so the compiler cannot catch a swap.
    data = DecodedBytes(KD_TRY(enforce_max_len(
        KD_TRY(apply_png_predictor(data.view(), colors, bpc, columns, max_row)), limit)));
  }
  return {};
}

// zlib's z_stream with its lifetime tied to the scope.
class Inflater {
 public:
  Inflater() { rc_ = inflateInit(&stream_); }
  ~Inflater() {
    // inflateEnd may only follow an inflateInit that succeeded.
    if (rc_ == Z_OK) inflateEnd(&stream_);
  }
  // zlib's inner state points back to its z_stream, so a copy would be unusable and would release
  // the same state twice.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  int init_result() const { return rc_; }
  z_stream& stream() { return stream_; }

 private:
  // Zeroed members make zlib use its default allocator and start without input.
  z_stream stream_{};
  int rc_ = Z_OK;
};

PdfError flate_error(const z_stream& stream, int rc) {
  // zlib does not set msg for every error; zError then supplies the general text for the code.
  return PdfError::decode_error(
      fmt::format("FlateDecode error: {}", stream.msg != nullptr ? stream.msg : zError(rc)));
}

}  // namespace

bool is_image_codec(std::string_view name) {
  return is_dct_decode(name) || is_jpx_decode(name) || is_jbig2_decode(name);
}

// Asks step_for, so the answer agrees with what decode_image_data does for the same name.
bool is_undone_filter(std::string_view name) {
  const Step step = step_for(name);
  return step != Step::Stop && step != Step::PassThrough;
}

// The view of an owned buffer ends with this object or its next change; a borrowed one lasts as
// long as the raw bytes.
std::span<const std::uint8_t> DecodedBytes::view() const {
  if (const Bytes* owned = std::get_if<Bytes>(&bytes_)) return *owned;
  return std::get<std::span<const std::uint8_t>>(bytes_);
}

void DecodedBytes::truncate(std::size_t size) {
  if (Bytes* owned = std::get_if<Bytes>(&bytes_)) {
    owned->resize(std::min(size, owned->size()));
  } else {
    // Only the view shrinks here; the borrowed bytes themselves stay untouched. Neither branch can
    // make the data longer.
    auto& borrowed = std::get<std::span<const std::uint8_t>>(bytes_);
    borrowed = borrowed.first(std::min(size, borrowed.size()));
  }
}

// Borrowed bytes are copied, so the result does not depend on the raw data; an owned buffer is
// moved out.
Bytes DecodedBytes::take() && {
  if (Bytes* owned = std::get_if<Bytes>(&bytes_)) return std::move(*owned);
  const auto borrowed = std::get<std::span<const std::uint8_t>>(bytes_);
  return Bytes(borrowed.begin(), borrowed.end());
}

PdfError exceeds_expected_size(std::size_t length, std::size_t limit) {
  return PdfError::decode_error(
      fmt::format("decoded data exceeds expected size ({} > {})", length, limit));
}

Result<Bytes> enforce_max_len(Bytes bytes, std::optional<std::size_t> limit) {
  if (limit && bytes.size() > *limit) return fail(exceeds_expected_size(bytes.size(), *limit));
  return bytes;
}

// Data that ends early is no error: what was inflated so far is returned, and empty input gives an
// empty result. Corrupt data fails, and the bytes already inflated are dropped.
Result<Bytes> flate_decode_limited(std::span<const std::uint8_t> data,
                                   std::optional<std::size_t> limit) {
  Inflater inflater;
  z_stream& zs = inflater.stream();
  if (inflater.init_result() != Z_OK) return fail(flate_error(zs, inflater.init_result()));
  Bytes out;
  std::array<std::uint8_t, kFlatePiece> piece;
  std::size_t fed = 0;
  for (;;) {
    if (zs.avail_in == 0 && fed < data.size()) {
      // avail_in is a uInt, which may be narrower than std::size_t, so the input goes in by chunks
      // of at most 1 GiB: 2.5 GiB takes three.
      const std::size_t chunk = std::min<std::size_t>(data.size() - fed, 1u << 30);
      // zlib takes a non-const pointer but never writes through next_in.
      zs.next_in = const_cast<Bytef*>(data.data() + fed);
      zs.avail_in = static_cast<uInt>(chunk);
      fed += chunk;
    }
    zs.next_out = piece.data();
    zs.avail_out = static_cast<uInt>(piece.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const std::size_t produced = piece.size() - zs.avail_out;
    if (produced > 0) {
      // Tested before the insert, so out never grows past the limit: with 10000, a first full
      // piece of 8192 is kept and a second, making 16384, fails.
      if (limit && out.size() + produced > *limit) {
        return fail(exceeds_expected_size(out.size() + produced, *limit));
      }
      out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(produced));
    }
    // The stream's last bytes were added above, before this test; input after its end is ignored.
    if (rc == Z_STREAM_END) break;
    if (rc == Z_OK) continue;
    // Z_BUF_ERROR: no progress possible, the data ended before the end of the stream.
    if (rc == Z_BUF_ERROR && zs.avail_in == 0 && fed >= data.size()) break;
    // A Z_BUF_ERROR that gets past this line goes round again, where the next chunk is fed.
    if (rc != Z_BUF_ERROR) return fail(flate_error(zs, rc));
  }
  return out;
}

// Each byte holds the difference from the same component one pixel to the left. With 3 colors and
// 2 columns a row is 6 bytes, and 10 20 30 1 2 3 becomes 10 20 30 11 22 33. Other depths than 8
// bits and unusable row lengths return the bytes unchanged.
Bytes apply_tiff_predictor(Bytes bytes, std::int64_t colors, std::int64_t columns,
                           std::int64_t bits_per_component, std::size_t max_row) {
  if (bits_per_component != 8) return bytes;
  const std::optional<std::size_t> row = positive_product(colors, columns);
  if (!row || *row > max_row) return bytes;
  const auto step = static_cast<std::size_t>(colors);
  // SAFETY: j < end <= bytes.size() and j - step >= start.
  for (std::size_t start = 0; start < bytes.size(); start += *row) {
    const std::size_t end = std::min(bytes.size(), start + *row);
    for (std::size_t j = start + std::min(step, *row); j < end; ++j) {
      // Going left to right in place matters: bytes[j - step] already holds its restored value.
      bytes[j] = static_cast<std::uint8_t>(bytes[j] + bytes[j - step]);
    }
  }
  return bytes;
}

// Each input row is a type byte followed by the row's samples. With rows of 3 bytes the stride is
// 4, so 10 input bytes give two rows, 6 bytes of output, and the 2 left over are dropped.
Result<Bytes> apply_png_predictor(std::span<const std::uint8_t> bytes, std::int64_t colors,
                                  std::int64_t bits_per_component, std::int64_t columns,
                                  std::size_t max_row) {
  const std::optional<std::size_t> bits_per_pixel = positive_product(colors, bits_per_component);
  // The product of two checked 64-bit factors fits a signed 64-bit value.
  const std::optional<std::size_t> row_bits =
      bits_per_pixel ? positive_product(static_cast<std::int64_t>(*bits_per_pixel), columns)
                     : std::nullopt;
  // Rounded up to whole bytes: a row of 10 bits takes 2.
  const std::size_t row = row_bits ? *row_bits / 8 + (*row_bits % 8 != 0 ? 1 : 0) : 0;
  // A row of 0 stands for a failed product. Past this test both products exist, so bits_per_pixel
  // can be read.
  if (row == 0 || row > max_row) return Bytes(bytes.begin(), bytes.end());
  const std::size_t bpp = std::max<std::size_t>(*bits_per_pixel / 8, 1);
  const std::size_t stride = row + 1;
  const std::size_t rows = bytes.size() / stride;
  Bytes out(rows * row);
  // SAFETY: row r of the input spans [r * stride, (r + 1) * stride) within bytes, row r of the
  // output [r * row, (r + 1) * row) within out; left neighbours are read only at j >= bpp.
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = bytes.data() + r * stride;
    std::uint8_t* cur = out.data() + r * row;
    // Points into the output, as the filters refer to restored bytes; the first row counts
    // everything above it as zero.
    const std::uint8_t* prev = r > 0 ? cur - row : nullptr;
    // The type is chosen row by row, so the exact Predictor value, 10 or above, plays no part
    // here.
    const std::uint8_t type = in[0];
    if (type > 4) return fail(PdfError::decode_error("invalid PNG predictor"));
    for (std::size_t j = 0; j < row; ++j) {
      const std::uint8_t left = j >= bpp ? cur[j - bpp] : 0;
      const std::uint8_t up = prev != nullptr ? prev[j] : 0;
      const std::uint8_t upper_left = prev != nullptr && j >= bpp ? prev[j - bpp] : 0;
      std::uint8_t add = 0;
      switch (type) {
        case 1: add = left; break;
        case 2: add = up; break;
        // The sum is formed wider than a byte: 200 and 101 average to 150.
        case 3: add = static_cast<std::uint8_t>((unsigned{left} + up) / 2); break;
        case 4: add = paeth_predictor(left, up, upper_left); break;
        default: break;
      }
      // The cast keeps the sum modulo 256, as PNG filtering requires: 200 + 100 gives 44.
      cur[j] = static_cast<std::uint8_t>(in[1 + j] + add);
    }
  }
  return out;
}

// For ASCII85Decode followed by DCTDecode the result is the JPEG data: the first filter is undone
// and the second stops the loop. Without any step that makes a buffer the result still borrows
// raw, which must then outlive it.
Result<DecodedBytes> decode_image_data(std::span<const std::uint8_t> raw,
                                       std::span<const FilterStep> filters,
                                       std::optional<std::size_t> limit) {
  DecodedBytes data(raw);
  const std::size_t count = std::min(filters.size(), kMaxFilters);
  for (std::size_t i = 0; i < count; ++i) {
    const Step step = step_for(filters[i].name);
    if (step == Step::Stop) return data;  // image codecs and everything after them stay applied
    if (step != Step::PassThrough) {
      // The codec has finished reading the view before the assignment replaces the buffer behind
      // it.
      data = DecodedBytes(KD_TRY(run_codec(step, data.view(), filters[i].parms, limit)));
    }
    KD_TRY_VOID(run_predictor(data, filters[i].parms, limit));
  }
  return data;
}

Result<Bytes> decode_stream_data_limited(std::span<const std::uint8_t> raw,
                                         std::span<const FilterStep> filters,
                                         std::optional<std::size_t> limit) {
  // take() gives the caller bytes of its own, copying raw if no step has made a buffer.
  return std::move(KD_TRY(decode_image_data(raw, filters, limit))).take();
}

}  // namespace kordune::image
