#include "core/codec/stream_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "core/model/object.h"

namespace kordune {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes deflate_bytes(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
  out.resize(size);
  return out;
}

std::string hex(const Bytes& data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(StreamDecoderTest, AppliesEveryFilterOfAChainInOrder) {
  const Bytes text = bytes("BT (chained) Tj ET");
  // ASCIIHex of Flate of the text: the chain lists the outer encoding first.
  const Bytes encoded = bytes(hex(deflate_bytes(text)) + ">");
  const FilterStep chain[] = {{"ASCIIHexDecode"}, {"FlateDecode"}};
  EXPECT_EQ(decode_filter_chain(encoded, chain), text);
}

TEST(StreamDecoderTest, StopsAtTheFirstFilterWithoutACodec) {
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00};
  const Bytes encoded = bytes(hex(jpeg));
  const FilterStep hex_then_dct[] = {{"ASCIIHexDecode"}, {"DCTDecode"}, {"FlateDecode"}};
  EXPECT_EQ(decode_filter_chain(encoded, hex_then_dct), jpeg);
  for (std::string_view name : {"DCTDecode", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode",
                                "Crypt", "Fl", "AHx"}) {
    const FilterStep only[] = {{name}};
    EXPECT_EQ(decode_filter_chain(encoded, only), encoded) << name;
    EXPECT_FALSE(has_stream_codec(name));
  }
}

TEST(StreamDecoderTest, EachFilterUsesItsOwnPredictor) {
  // Two PNG Up rows of two bytes, deflated, then hex-encoded. The predictor belongs to Flate.
  const Bytes rows = {2, 1, 2, 2, 1, 2};
  const Bytes encoded = bytes(hex(deflate_bytes(rows)));
  Dict png;
  png.set("Predictor", PDFObject(12));
  png.set("Columns", PDFObject(2));
  const FilterStep chain[] = {{"ASCIIHexDecode", nullptr}, {"FlateDecode", &png}};
  EXPECT_EQ(decode_filter_chain(encoded, chain), (Bytes{1, 2, 2, 4}));
}

TEST(StreamDecoderTest, LzwReadsEarlyChangeFromItsParameters) {
  // The standard's example decodes the same either way; what matters is that the value is read.
  const Bytes example = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  Dict late;
  late.set("EarlyChange", PDFObject(0));
  const FilterStep chain[] = {{"LZWDecode", &late}};
  EXPECT_EQ(decode_filter_chain(example, chain), bytes("-----A---B"));
  const FilterStep rl[] = {{"RunLengthDecode"}, {"ASCII85Decode"}};
  EXPECT_EQ(decode_filter_chain(bytes(std::string("\x04") + "87cUR\x80"), rl), bytes("Hell"));
}

TEST(StreamDecoderTest, LimitsCapOutputAndChainLength) {
  const Bytes zeros(1 << 20, 0);
  const FilterStep flate[] = {{"FlateDecode"}};
  FilterLimits limits;
  limits.max_decoded_bytes = 1000;
  EXPECT_EQ(decode_filter_chain(deflate_bytes(zeros), flate, limits).size(), 1000u);

  // A hex chain applied twice: with a chain limit of 1 only the first step runs.
  const Bytes twice = bytes(hex(bytes("41")));
  const FilterStep two_hex[] = {{"ASCIIHexDecode"}, {"ASCIIHexDecode"}};
  EXPECT_EQ(decode_filter_chain(twice, two_hex), bytes("A"));
  limits.max_filter_chain = 1;
  EXPECT_EQ(decode_filter_chain(twice, two_hex, limits), bytes("41"));
}

}  // namespace
}  // namespace kordune
