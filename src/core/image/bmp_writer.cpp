/*
 * Writes raw samples as an uncompressed BMP file. Saving numbers and creates the file, checks
 * depth and size, then writes the headers with the palette, followed by one padded row at a time.
 * A single row buffer serves all rows and is cleared before each, so input that is too short gives
 * zero samples instead of an error.
 */
#include "core/image/bmp_writer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "core/image/image_names.h"
#include "core/image/output_file.h"

namespace kordune::image {
namespace {

// The file header takes 14 bytes and the info header 40. The data offset is derived from this, so
// the fields written in headers must add up to it.
constexpr std::uint32_t kHeadersSize = 14 + 40;

class HeaderBytes {
 public:
  void u16(std::uint32_t v) { put(v, 2); }
  void u32(std::uint32_t v) { put(v, 4); }
  void raw(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  // Appends the lowest byte first, the order BMP uses, whatever the machine's own: 0x1234 in two
  // bytes becomes 34 12.
  void put(std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> headers(const BmpSaveArgs& args, std::uint32_t palette_entries,
                                  std::uint32_t image_size) {
  // A palette entry takes 4 bytes, so the samples start at 54 + 8 = 62 for 1-bit, 54 + 1024 = 1078
  // for 8-bit and 54 for 24-bit pictures.
  const std::uint32_t data_offset = kHeadersSize + 4 * palette_entries;
  HeaderBytes h;
  h.raw("BM");
  // Cannot overflow, because save_bmp leaves room for the headers and the largest palette when it
  // limits the image size.
  h.u32(data_offset + image_size);
  h.u32(0);
  h.u32(data_offset);
  h.u32(40);
  h.u32(static_cast<std::uint32_t>(args.width));
  h.u32(static_cast<std::uint32_t>(args.height));  // positive: rows stored bottom-up
  h.u16(1);
  h.u16(static_cast<std::uint32_t>(args.bits));
  h.u32(0);  // no compression
  h.u32(image_size);
  h.u32(0);
  h.u32(0);
  h.u32(palette_entries);
  h.u32(0);
  std::vector<std::uint8_t> out = h.bytes();
  for (std::uint32_t i = 0; i < palette_entries; ++i) {
    // Two entries (black, white) for 1-bit pictures, 256 greys for 8-bit ones.
    const auto v = static_cast<std::uint8_t>(palette_entries == 2 ? i * 255 : i);
    out.insert(out.end(), {v, v, v, 0});
  }
  return out;
}

// Copies what `data` holds of source row k into `stored` (zero-filled, `stored.size()` bytes).
void fill_row(std::vector<std::uint8_t>& stored, const BmpSaveArgs& args, std::uint64_t src_row,
              std::uint64_t k) {
  std::fill(stored.begin(), stored.end(), 0);
  std::uint64_t start = 0;
  // A row that begins at or beyond the end of the data, or whose start does not fit 64 bits, stays
  // all zero.
  if (__builtin_mul_overflow(k, src_row, &start) || start >= args.data.size()) return;
  const std::uint64_t available = std::min<std::uint64_t>(src_row, args.data.size() - start);
  std::span<const std::uint8_t> src = args.data.subspan(start, available);
  if (args.bits != 24) {
    std::copy_n(src.begin(), std::min<std::size_t>(src.size(), stored.size()), stored.begin());
    return;
  }
  // Red, green, blue samples are stored as blue, green, red.
  const std::size_t samples = std::min<std::size_t>(src.size(), stored.size());
  for (std::size_t i = 0; i < samples; ++i) {
    const std::size_t pixel = i / 3, sample = i % 3;
    // Source bytes 0, 1, 2 go to 2, 1, 0 and bytes 3, 4, 5 to 5, 4, 3.
    const std::size_t target = 3 * pixel + (2 - sample);
    // A target can lie past the row even if its source index does not: in a 4-byte row, sample 3
    // would go to 5.
    if (target < stored.size()) stored[target] = src[i];
  }
}

}  // namespace

std::uint64_t bmp_line_size(std::int32_t bits, std::int32_t width) {
  // Negative arguments count as 0, and the product is formed in 64 bits.
  const auto row_bits = static_cast<std::uint64_t>(std::max(bits, 0)) *
                        static_cast<std::uint64_t>(std::max(width, 0));
  // A 1-bit row of width 10 needs 2 bytes and is stored in 4; a 24-bit row of width 3 needs 9 and
  // is stored in 12.
  return ((row_bits + 7) / 8 + 3) / 4 * 4;
}

Result<std::string> save_bmp(std::uint64_t& seq, const BmpSaveArgs& args) {
  // The number advances before the file is created, so a failed call uses one up too.
  const std::string file_name = fmt::format("{}_{}.bmp", sanitize_image_name(args.name), ++seq);
  OutputFile file = KD_TRY(OutputFile::create(args.outdir / file_name));
  std::uint32_t palette_entries = 0;
  switch (args.bits) {
    case 1: palette_entries = 2; break;
    case 8: palette_entries = 256; break;
    case 24: palette_entries = 0; break;
    default:
      KD_TRY_VOID(file.close());
      return fail(PdfError::decode_error(fmt::format("Invalid bits per pixel: {}", args.bits)));
  }
  // Past this test the casts of width and height to unsigned types keep their values.
  if (args.width < 1 || args.height < 1) {
    return fail(PdfError::invalid_argument(
        fmt::format("BMP size must be positive, not {} x {}", args.width, args.height)));
  }
  const std::uint64_t linesize = bmp_line_size(args.bits, args.width);
  // Fits 64 bits: a row is shorter than 2^33 bytes and the height is below 2^31.
  const std::uint64_t image_size = linesize * static_cast<std::uint64_t>(args.height);
  if (image_size > std::numeric_limits<std::uint32_t>::max() - kHeadersSize - 4 * 256) {
    return fail(PdfError::invalid_argument(
        fmt::format("BMP of {} x {} pixels is too large", args.width, args.height)));
  }
  KD_TRY_VOID(file.write(headers(args, palette_entries, static_cast<std::uint32_t>(image_size))));
  // Source rows carry no padding to four bytes, so their length differs from the stored one: a
  // 1-bit row of width 10 takes 2 bytes here.
  const std::uint64_t src_row =
      args.bits == 1 ? (static_cast<std::uint64_t>(args.width) + 7) / 8
                     : static_cast<std::uint64_t>(args.width) *
                           static_cast<std::uint64_t>(std::max(args.bytes_per_pixel, 0));
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(linesize));
  // The file holds the bottom row first, so the top source row ends up last.
  for (std::uint64_t k = static_cast<std::uint64_t>(args.height); k-- > 0;) {
    fill_row(stored, args, src_row, k);
    KD_TRY_VOID(file.write(stored));
  }
  // The name is returned only after the close has succeeded.
  KD_TRY_VOID(file.close());
  return file_name;
}

}  // namespace kordune::image
