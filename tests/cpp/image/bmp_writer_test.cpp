#include "core/image/bmp_writer.h"

#include <gtest/gtest.h>

#include <climits>

#include "image/image_test_util.h"
#include "support/hex.h"

namespace kordune::image {
namespace {

using testing::hex;
using testing::read_file;
using testing::TempDir;
using testing::unhex;

// The two headers, little-endian: file size, data offset, width, height, bits, image size and
// palette entries vary; everything else is fixed.
std::string headers_hex(std::string size, std::string offset, std::string width,
                        std::string height, std::string bits, std::string image_size,
                        std::string colours) {
  return "424d" + size + "00000000" + offset + "28000000" + width + height + "0100" + bits +
         "00000000" + image_size + "00000000" "00000000" + colours + "00000000";
}

struct Saved {
  std::string name;
  std::string bytes_hex;
};

Saved save(const TempDir& dir, std::int32_t bits, std::int32_t width, std::int32_t height,
           std::int32_t bytes_per_pixel, const std::vector<std::uint8_t>& data) {
  std::uint64_t seq = 0;
  Result<std::string> name =
      save_bmp(seq, BmpSaveArgs{dir.path(), "Im0", bits, width, height, bytes_per_pixel, data});
  EXPECT_TRUE(name.has_value());
  if (!name) return {};
  EXPECT_EQ(seq, 1u);
  return {*name, hex(read_file(dir / *name))};
}

TEST(BmpWriterTest, OnePixelTwentyFourBit) {
  TempDir dir;
  Saved saved = save(dir, 24, 1, 1, 3, {0x11, 0x22, 0x33});
  EXPECT_EQ(saved.name, "Im0_1.bmp");
  // 58 bytes: the headers, then blue, green, red and one padding byte.
  EXPECT_EQ(saved.bytes_hex, headers_hex("3a000000", "36000000", "01000000", "01000000", "1800",
                                         "04000000", "00000000") +
                                 "33221100");
}

TEST(BmpWriterTest, ThreeByTwoOneBit) {
  TempDir dir;
  Saved saved = save(dir, 1, 3, 2, 1, {0xA0, 0x40});
  // 70 bytes: black and white palette, then rows of 4 bytes, the bottom row first.
  EXPECT_EQ(saved.bytes_hex, headers_hex("46000000", "3e000000", "03000000", "02000000", "0100",
                                         "08000000", "02000000") +
                                 "00000000" "ffffff00" "40000000" "a0000000");
}

TEST(BmpWriterTest, GreyPaletteEightBit) {
  TempDir dir;
  Saved saved = save(dir, 8, 2, 2, 1, {0x10, 0x20, 0x30, 0x40});
  std::string palette;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    palette += hex(std::vector<std::uint8_t>{v, v, v, 0});
  }
  EXPECT_EQ(saved.bytes_hex, headers_hex("3e040000", "36040000", "02000000", "02000000", "0800",
                                         "08000000", "00010000") +
                                 palette + "30400000" "10200000");
}

TEST(BmpWriterTest, MissingRowsAreZero) {
  TempDir dir;
  // Half the rows of a 4 x 4 grey image: the top half (stored last) holds them.
  Saved saved = save(dir, 8, 4, 4, 1, unhex("0102030405060708"));
  const std::string rows = saved.bytes_hex.substr(2 * 1078);
  EXPECT_EQ(rows, "00000000" "00000000" "05060708" "01020304");
  // A row cut short keeps what there is; in 24-bit rows the samples are reversed per pixel.
  saved = save(dir, 24, 2, 1, 3, unhex("aabbccdd"));
  EXPECT_EQ(saved.bytes_hex.substr(2 * 54), "ccbbaa0000dd0000");
}

TEST(BmpWriterTest, InvalidDepthLeavesAnEmptyFile) {
  TempDir dir;
  std::uint64_t seq = 4;
  Result<std::string> r = save_bmp(seq, BmpSaveArgs{dir.path(), "Im 1", 4, 2, 2, 1, {}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "decode error: Invalid bits per pixel: 4");
  EXPECT_EQ(seq, 5u);
  EXPECT_TRUE(std::filesystem::exists(dir / "Im_1_5.bmp"));
  EXPECT_EQ(std::filesystem::file_size(dir / "Im_1_5.bmp"), 0u);
}

TEST(BmpWriterTest, UnwritableDirectoryIsAnIoError) {
  std::uint64_t seq = 0;
  Result<std::string> r =
      save_bmp(seq, BmpSaveArgs{"/nonexistent-kordune-dir", "x", 1, 1, 1, 1, {}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), PdfError::Kind::Io);
}

// Mended: the stored row length is computed in 64 bits.
TEST(BmpWriterTest, LineSizeIn64Bits) {
  EXPECT_EQ(bmp_line_size(24, INT32_MAX), 6442450944u);
  EXPECT_EQ(bmp_line_size(1, INT32_MAX), 268435456u);
  EXPECT_EQ(bmp_line_size(1, 3), 4u);
  EXPECT_EQ(bmp_line_size(8, 5), 8u);
  TempDir dir;
  std::uint64_t seq = 0;
  Result<std::string> r =
      save_bmp(seq, BmpSaveArgs{dir.path(), "big", 24, INT32_MAX, 2, 3, {}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), PdfError::Kind::InvalidArgument);
}

}  // namespace
}  // namespace kordune::image
