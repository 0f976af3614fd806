/*
 * Restores rows that were stored as differences from neighbouring bytes or samples.
 * apply_predictor reads the parameters and picks the PNG or the TIFF routine, and both take their
 * row size from row_layout, which refuses unusable geometry before anything is divided or
 * allocated by it. The PNG routine fills a new buffer from the top row down, because a row may
 * depend on the restored row above it. The TIFF routine works in place from left to right, because
 * a sample depends on the restored one before it.
 */
#include "core/codec/predictor.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace kordune {
namespace {

enum PngFilter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

std::int64_t int_or(const Dict& parms, std::string_view key, std::int64_t fallback) {
  const PDFObject* value = parms.get(key);
  const std::int64_t* number = value != nullptr ? value->int_if() : nullptr;
  return number != nullptr ? *number : fallback;
}

// Row geometry with overflow checks; nullopt-like `ok` false when the parameters are unusable.
struct RowLayout {
  bool ok = false;
  std::size_t bytes_per_pixel = 1;
  std::size_t row_length = 0;
  std::size_t bits_per_pixel = 0;
};

RowLayout row_layout(const PredictorParams& p, std::size_t input_size) {
  RowLayout layout;
  if (p.colors < 0 || p.bits_per_component < 0 || p.columns < 0) return layout;
  // Anything larger than the input can never describe a complete row; checking first keeps the
  // products below from overflowing.
  auto limit = static_cast<std::uint64_t>(input_size) * 8 + 8;
  auto colors = static_cast<std::uint64_t>(p.colors);
  auto bpc = static_cast<std::uint64_t>(p.bits_per_component);
  auto columns = static_cast<std::uint64_t>(p.columns);
  if (colors > limit || bpc > limit || columns > limit) return layout;
  std::uint64_t bits_per_pixel = colors * bpc;
  if (bits_per_pixel > limit) return layout;
  // Both factors may be close to the limit, so their product is formed in 128 bits and compared
  // before it is narrowed.
  unsigned __int128 row_bits = static_cast<unsigned __int128>(bits_per_pixel) * columns;
  if (row_bits > limit) return layout;
  layout.bits_per_pixel = static_cast<std::size_t>(bits_per_pixel);
  // Pixels smaller than a byte would give 0 here; with 1 the left neighbour is simply the previous
  // byte.
  layout.bytes_per_pixel = std::max<std::size_t>(layout.bits_per_pixel / 8, 1);
  // Rows are padded to whole bytes: 3 colours of 1 bit over 5 columns are 15 bits, hence 2 bytes.
  layout.row_length = static_cast<std::size_t>((row_bits + 7) / 8);
  // A zero colour count, depth or column count ends up here as an empty row. Refusing it keeps the
  // TIFF routine from dividing by zero.
  layout.ok = layout.row_length > 0;
  return layout;
}

void unfilter_row(std::uint8_t type, const std::uint8_t* in, const std::uint8_t* prev,
                  std::uint8_t* row, std::size_t n, std::size_t bpp) {
  // SAFETY: `in`, `prev` and `row` each hold `n` bytes; left and upper-left are read only at
  // j >= bpp.
  switch (type) {
    case kSub:
      for (std::size_t j = 0; j < n; ++j) {
        // Adds the restored byte from `row`, not the stored one from `in`, so the loop has to run
        // upwards. With one byte per pixel, stored 5, 2, 1 become 5, 7, 8.
        row[j] = static_cast<std::uint8_t>(in[j] + (j >= bpp ? row[j - bpp] : 0));
      }
      break;
    case kUp:
      for (std::size_t j = 0; j < n; ++j) row[j] = static_cast<std::uint8_t>(in[j] + prev[j]);
      break;
    case kAverage:
      for (std::size_t j = 0; j < n; ++j) {
        // The sum needs nine bits: 200 and 100 average to 150, while a sum cut to a byte would
        // give 22.
        unsigned left = j >= bpp ? row[j - bpp] : 0;
        row[j] = static_cast<std::uint8_t>(in[j] + ((left + prev[j]) >> 1));
      }
      break;
    case kPaeth:
      for (std::size_t j = 0; j < n; ++j) {
        std::uint8_t left = j >= bpp ? row[j - bpp] : 0;
        std::uint8_t upper_left = j >= bpp ? prev[j - bpp] : 0;
        row[j] = static_cast<std::uint8_t>(in[j] + paeth_predictor(left, prev[j], upper_left));
      }
      break;
    default:  // kNone and unknown types: the row as stored
      std::memcpy(row, in, n);
      break;
  }
}

}  // namespace

PredictorParams PredictorParams::from_dict(const Dict& parms) {
  PredictorParams p;
  p.predictor = int_or(parms, "Predictor", 1);
  p.colors = int_or(parms, "Colors", 1);
  p.bits_per_component = int_or(parms, "BitsPerComponent", 8);
  p.columns = int_or(parms, "Columns", 1);
  return p;
}

// Picks the neighbour closest to left + up - upper_left, with ties going to left first and then to
// up. For 10, 20 and 10 the estimate is 20, so up wins with distance 0.
std::uint8_t paeth_predictor(std::uint8_t left, std::uint8_t up, std::uint8_t upper_left) {
  int p = int{left} + int{up} - int{upper_left};
  int pa = std::abs(p - left);
  int pb = std::abs(p - up);
  int pc = std::abs(p - upper_left);
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return up;
  return upper_left;
}

std::vector<std::uint8_t> apply_png_predictor(std::span<const std::uint8_t> data,
                                              const PredictorParams& params) {
  RowLayout layout = row_layout(params, data.size());
  // A row needs its type byte as well, so data no longer than `row_length` holds no complete row.
  if (!layout.ok || layout.row_length >= data.size()) return {};
  const std::size_t stride = layout.row_length + 1;
  // With 10 bytes of data and rows of 3, the stride is 4, which gives 2 rows and 6 output bytes;
  // the last 2 input bytes are dropped.
  const std::size_t rows = data.size() / stride;
  std::vector<std::uint8_t> out(rows * layout.row_length);
  // Stands in for the row above the first one, so the filters need no special case there.
  std::vector<std::uint8_t> zero_row(layout.row_length, 0);
  const std::uint8_t* prev = zero_row.data();
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* in = data.data() + r * stride;
    std::uint8_t* row = out.data() + r * layout.row_length;
    unfilter_row(in[0], in + 1, prev, row, layout.row_length, layout.bytes_per_pixel);
    // Points into `out`, which was given its full size beforehand and therefore never moves during
    // the loop.
    prev = row;
  }
  return out;
}

std::vector<std::uint8_t> apply_tiff_predictor(std::vector<std::uint8_t> data,
                                               const PredictorParams& params) {
  RowLayout layout = row_layout(params, data.size());
  const auto bpc = params.bits_per_component;
  if (!layout.ok || (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16)) return data;
  const auto colors = static_cast<std::size_t>(params.colors);
  const auto columns = static_cast<std::size_t>(params.columns);
  const std::size_t rows = data.size() / layout.row_length;
  for (std::size_t r = 0; r < rows; ++r) {
    std::uint8_t* row = data.data() + r * layout.row_length;
    if (bpc == 8) {
      // Starts at the second pixel, as the first has no left neighbour and is stored as it is.
      for (std::size_t j = colors; j < colors * columns; ++j) {
        row[j] = static_cast<std::uint8_t>(row[j] + row[j - colors]);
      }
    } else if (bpc == 16) {
      for (std::size_t j = colors; j < colors * columns; ++j) {
        // Added as whole 16-bit values so that a carry reaches the high byte: 0x00FF + 0x0002
        // gives 0x0101. A carry out of 16 bits is dropped by the casts below.
        unsigned value = (row[2 * j] << 8 | row[2 * j + 1]) +
                         (row[2 * (j - colors)] << 8 | row[2 * (j - colors) + 1]);
        row[2 * j] = static_cast<std::uint8_t>(value >> 8);
        row[2 * j + 1] = static_cast<std::uint8_t>(value);
      }
    } else {
      // Packed samples, most significant first: sample k sits at bit k * bpc of the row.
      const auto bits = static_cast<unsigned>(bpc);
      const unsigned mask = (1u << bits) - 1;
      auto get = [&](std::size_t k) {
        // With 2-bit samples, sample 1 gets shift 8 - 2 - 2 = 4, that is bits 5 and 4 of byte 0.
        unsigned shift = 8 - bits - static_cast<unsigned>((k * bits) % 8);
        return (row[k * bits / 8] >> shift) & mask;
      };
      auto put = [&](std::size_t k, unsigned v) {
        unsigned shift = 8 - bits - static_cast<unsigned>((k * bits) % 8);
        std::uint8_t& byte = row[k * bits / 8];
        // Clears just this sample's bits and masks the new value, so an overflowing sum wraps
        // within its depth and does not spill into the neighbouring sample.
        byte = static_cast<std::uint8_t>((byte & ~(mask << shift)) | ((v & mask) << shift));
      };
      for (std::size_t k = colors; k < colors * columns; ++k) put(k, get(k) + get(k - colors));
    }
  }
  return data;
}

std::vector<std::uint8_t> apply_predictor(std::vector<std::uint8_t> data, const Dict& parms) {
  if (parms.empty()) return data;
  PredictorParams params = PredictorParams::from_dict(parms);
  if (!parms.contains("Predictor") || params.predictor == 1) return data;
  // The exact PNG number does not matter, because the type byte of each row selects the filter.
  if (params.is_png()) return apply_png_predictor(data, params);
  if (params.is_tiff()) return apply_tiff_predictor(std::move(data), params);
  // Predictor values 0 and 3 to 9 end up here and leave the data as it was.
  return data;
}

}  // namespace kordune
