#include "core/image/limited_decode.h"

#include <gtest/gtest.h>

#include "image/image_test_util.h"
#include "support/hex.h"

namespace kordune::image {
namespace {

using testing::bytes_of;
using testing::dict;
using testing::hex;
using testing::unhex;
using testing::zlib_compress;

PDFObject num(std::int64_t v) { return PDFObject(v); }

std::vector<std::uint8_t> hex_text(const std::vector<std::uint8_t>& data) {
  return bytes_of(hex(data) + ">");
}

Result<Bytes> decode(const std::vector<std::uint8_t>& raw, std::vector<FilterStep> filters,
                     std::optional<std::size_t> limit = std::nullopt) {
  return decode_stream_data_limited(raw, filters, limit);
}

std::string error_text(const Result<Bytes>& r) { return r ? "(no error)" : r.error().message(); }

// Nine-bit LZW codes, most significant bit first.
std::vector<std::uint8_t> lzw_codes(const std::vector<unsigned>& codes) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (unsigned code : codes) {
    bits = bits << 9 | code;
    count += 9;
    while (count >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits >> (count - 8)));
      count -= 8;
    }
  }
  if (count > 0) out.push_back(static_cast<std::uint8_t>(bits << (8 - count)));
  return out;
}

// Two rows of three bytes, 10 20 30 and 11 22 33, stored with PNG filters Sub and Up.
const std::vector<std::uint8_t> kPngRows = {1, 10, 10, 10, 2, 1, 2, 3};
const std::vector<std::uint8_t> kPlainRows = {10, 20, 30, 11, 22, 33};

TEST(LimitedDecodeTest, FiltersAndPredictorsRunInOrder) {
  const Dict png = dict({{"Predictor", num(12)}, {"Columns", num(3)}});
  // Unhexed, inflated, then un-predicted with the parameters of FlateDecode.
  Result<Bytes> r = decode(hex_text(zlib_compress(kPngRows)),
                           {{"ASCIIHexDecode", nullptr}, {"FlateDecode", &png}});
  ASSERT_TRUE(r.has_value()) << error_text(r);
  EXPECT_EQ(*r, kPlainRows);
  // The predictor of the ASCIIHexDecode parameters runs right after the unhexing.
  r = decode(hex_text(kPngRows), {{"AHx", &png}});
  ASSERT_TRUE(r.has_value()) << error_text(r);
  EXPECT_EQ(*r, kPlainRows);
  // Filter names are compared ignoring ASCII case.
  r = decode(zlib_compress(kPngRows), {{"flatedecode", &png}});
  ASSERT_TRUE(r.has_value()) << error_text(r);
  EXPECT_EQ(*r, kPlainRows);
}

TEST(LimitedDecodeTest, PngPredictorRows) {
  // 1-bit, 10 pixels wide: stored rows of 3 bytes; the trailing partial row is dropped.
  Result<Bytes> r = apply_png_predictor(unhex("00aac0" "02" "0101" "0302"), 1, 1, 10, 100);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(hex(*r), "aac0abc1");
  // Average and Paeth with 2 bytes per pixel (Colors 2): hand-computed.
  // Row 1 (None): 10 20 30 40. Row 2 (Average): left/up averages. Row 3 (Paeth).
  r = apply_png_predictor(unhex("000a141e28" "0305050505" "045a010101"), 2, 8, 2, 100);
  ASSERT_TRUE(r.has_value());
  // Row 2: 5+10/2=10, 5+20/2=15, 5+(10+30)/2=25, 5+(15+40)/2=32.
  // Row 3: with nothing to the left Paeth takes up (90+10=100, 1+15=16); then left 100, up 25,
  // upper-left 10 give left (1+100=101); left 16, up 32, upper-left 15 give up (1+32=33).
  EXPECT_EQ(hex(*r), "0a141e28" "0a0f1920" "64106521");
  r = apply_png_predictor(unhex("05010203"), 1, 8, 3, 100);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "decode error: invalid PNG predictor");
}

TEST(LimitedDecodeTest, TiffPredictor) {
  // Two colours, three columns: each byte adds the byte two before it in its row.
  EXPECT_EQ(hex(apply_tiff_predictor(unhex("010201010101" "0102"), 2, 3, 8, 100)),
            "010202030304" "0102");
  // Other depths leave the bytes unchanged.
  EXPECT_EQ(hex(apply_tiff_predictor(unhex("01020304"), 1, 2, 16, 100)), "01020304");
  const Dict tiff16 = dict({{"Predictor", num(2)}, {"BitsPerComponent", num(16)}});
  Result<Bytes> r = decode(unhex("01020304"), {{"Crypt", &tiff16}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(hex(*r), "01020304");
  // A filter without a decoder passes the bytes on, and its predictor still applies.
  const Dict tiff8 = dict({{"Predictor", num(2)}, {"Columns", num(4)}});
  r = decode(unhex("01010101"), {{"CCITTFaxDecode", &tiff8}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(hex(*r), "01020304");
}

// Mended: predictor parameters are multiplied in 64 bits, and a row length that is not positive
// or exceeds the limit leaves the bytes as they are.
TEST(LimitedDecodeTest, UnusablePredictorRowsLeaveTheBytes) {
  const std::vector<std::uint8_t> data = unhex("0001020304050607");
  struct Case {
    std::int64_t colors, bpc, columns;
  };
  const Case cases[] = {{1, 8, std::int64_t{1} << 40},
                        {std::int64_t{1} << 40, 8, std::int64_t{1} << 40},
                        {INT64_MAX, 8, 2},
                        {1, 8, 0},
                        {1, 8, -4},
                        {-1, 8, -4},
                        {0, 8, 4},
                        {1, 0, 4},
                        {1, -8, -4}};
  for (const Case& c : cases) {
    Result<Bytes> png = apply_png_predictor(data, c.colors, c.bpc, c.columns, 1000);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(*png, data);
    EXPECT_EQ(apply_tiff_predictor(data, c.colors, c.columns, c.bpc, 1000), data);
  }
  // A row longer than the limit.
  Result<Bytes> png = apply_png_predictor(data, 1, 8, 2000, 1000);
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(*png, data);
}

TEST(LimitedDecodeTest, FlateStopsAtTheLimit) {
  const std::vector<std::uint8_t> data(101, 'x');
  Result<Bytes> r = decode(zlib_compress(data), {{"FlateDecode", nullptr}}, 100);
  EXPECT_EQ(error_text(r), "decode error: decoded data exceeds expected size (101 > 100)");
  r = decode(zlib_compress(data), {{"Fl", nullptr}}, 101);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 101u);
  // Without a limit there is no test.
  r = decode(zlib_compress(std::vector<std::uint8_t>(1 << 20, 0)), {{"FlateDecode", nullptr}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), std::size_t{1} << 20);
  // Output passing the limit fails after at most one further piece of 8192 bytes.
  r = flate_decode_limited(zlib_compress(std::vector<std::uint8_t>(1 << 20, 0)), 10000);
  EXPECT_EQ(error_text(r), "decode error: decoded data exceeds expected size (16384 > 10000)");
}

TEST(LimitedDecodeTest, FlateErrorsAndShortData) {
  Result<Bytes> r = flate_decode_limited(bytes_of("not zlib"), std::nullopt);
  EXPECT_EQ(error_text(r), "decode error: FlateDecode error: incorrect header check");
  // Data that ends early (here without its checksum) gives what it holds.
  std::vector<std::uint8_t> packed = zlib_compress(std::vector<std::uint8_t>(5000, 'a'));
  packed.resize(packed.size() - 4);
  r = flate_decode_limited(packed, std::nullopt);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 5000u);
}

// Mended: ASCII85, LZW and RunLength stop at the limit while decoding; the message reports the
// bytes produced when decoding stopped.
TEST(LimitedDecodeTest, CodecsStopAtTheLimitWhileDecoding) {
  std::vector<std::uint8_t> rl_bomb;
  for (int i = 0; i < 1000; ++i) rl_bomb.insert(rl_bomb.end(), {0x81, 'x'});
  std::vector<unsigned> lzw(100, 'a');
  lzw.insert(lzw.begin(), 256);
  struct Case {
    const char* filter;
    std::vector<std::uint8_t> data;
  };
  const Case cases[] = {{"RunLengthDecode", rl_bomb},
                        {"A85", bytes_of(std::string(1000, 'z'))},
                        {"LZWDecode", lzw_codes(lzw)},
                        {"AHx", bytes_of(std::string(40, '7'))}};
  for (const Case& c : cases) {
    Result<Bytes> r = decode(c.data, {{c.filter, nullptr}}, 10);
    EXPECT_EQ(error_text(r), "decode error: decoded data exceeds expected size (" +
                                 std::string(c.filter == std::string("AHx") ? "20" : "11") +
                                 " > 10)")
        << c.filter;
    r = decode(c.data, {{c.filter, nullptr}}, std::nullopt);
    ASSERT_TRUE(r.has_value());
    EXPECT_GT(r->size(), 10u);
  }
}

TEST(LimitedDecodeTest, ImageCodecsStopTheDecoding) {
  const std::vector<std::uint8_t> jpeg = unhex("ffd8ffe000104a464946");
  for (const char* codec : {"DCTDecode", "DCT", "JPXDecode", "jpx", "JBIG2Decode"}) {
    Result<Bytes> r = decode(zlib_compress(jpeg), {{"FlateDecode", nullptr}, {codec, nullptr},
                                                   {"FlateDecode", nullptr}});
    ASSERT_TRUE(r.has_value()) << codec;
    EXPECT_EQ(*r, jpeg) << codec;
  }
  // Only JBIG2Decode stops; an abbreviation of it is an unknown name that passes the bytes on.
  Result<Bytes> r = decode(bytes_of("414243>"), {{"JBIG2", nullptr}, {"AHx", nullptr}});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(hex(*r), "414243");
}

}  // namespace
}  // namespace kordune::image
