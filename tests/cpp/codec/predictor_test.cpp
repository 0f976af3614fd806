#include "core/codec/predictor.h"

#include <gtest/gtest.h>

#include <random>

namespace kordune {
namespace {

using Bytes = std::vector<std::uint8_t>;

PredictorParams png(std::int64_t colors, std::int64_t bpc, std::int64_t columns) {
  return PredictorParams{12, colors, bpc, columns};
}

// PNG filtering of one row, the encoder side: each byte minus its predictor.
Bytes png_encode(const Bytes& image, std::size_t row_len, std::size_t bpp, std::uint8_t type) {
  Bytes out;
  Bytes prev(row_len, 0);
  for (std::size_t r = 0; r * row_len < image.size(); ++r) {
    const std::uint8_t* row = image.data() + r * row_len;
    out.push_back(type);
    for (std::size_t j = 0; j < row_len; ++j) {
      int left = j >= bpp ? row[j - bpp] : 0;
      int up = prev[j];
      int ul = j >= bpp ? prev[j - bpp] : 0;
      int pred = 0;
      switch (type) {
        case 1: pred = left; break;
        case 2: pred = up; break;
        case 3: pred = (left + up) / 2; break;
        case 4: {
          int p = left + up - ul, pa = std::abs(p - left), pb = std::abs(p - up),
              pc = std::abs(p - ul);
          pred = (pa <= pb && pa <= pc) ? left : (pb <= pc ? up : ul);
          break;
        }
        default: break;
      }
      out.push_back(static_cast<std::uint8_t>(row[j] - pred));
    }
    prev.assign(row, row + row_len);
  }
  return out;
}

TEST(PredictorTest, EveryPngFilterTypeRoundTrips) {
  std::mt19937 rng(1);
  // (colors, bits per component, columns): 1 byte per pixel, 3, 6 (16-bit RGB), and packed bits.
  const std::array<std::array<int, 3>, 4> layouts = {{{1, 8, 7}, {3, 8, 5}, {3, 16, 4}, {1, 1, 9}}};
  for (const auto& [colors, bpc, columns] : layouts) {
    PredictorParams params = png(colors, bpc, columns);
    std::size_t row_len = (static_cast<std::size_t>(colors * bpc * columns) + 7) / 8;
    std::size_t bpp = std::max<std::size_t>(static_cast<std::size_t>(colors * bpc) / 8, 1);
    Bytes image(row_len * 6);
    for (auto& b : image) b = static_cast<std::uint8_t>(rng());
    for (std::uint8_t type = 0; type <= 4; ++type) {
      EXPECT_EQ(apply_png_predictor(png_encode(image, row_len, bpp, type), params), image)
          << "type " << int{type} << " colors " << colors << " bpc " << bpc;
    }
  }
}

TEST(PredictorTest, UnknownFilterTypeCopiesTheRowAndFeedsTheNextOne) {
  // Row 1 has type 7 (copied as stored); row 2 (Up) adds to it.
  const Bytes encoded = {7, 10, 20, 30, 2, 1, 1, 1};
  EXPECT_EQ(apply_png_predictor(encoded, png(1, 8, 3)), (Bytes{10, 20, 30, 11, 21, 31}));
}

TEST(PredictorTest, PartialRowsAreDroppedAndImpossibleLayoutsGiveNothing) {
  Bytes eleven(11, 0);
  eleven[6] = 9;  // second, incomplete row
  EXPECT_EQ(apply_png_predictor(eleven, png(1, 8, 5)).size(), 5u);
  EXPECT_TRUE(apply_png_predictor(Bytes(3, 0), png(1, 8, 5)).empty());
  EXPECT_TRUE(apply_png_predictor(Bytes(40, 0), png(-1, 8, 5)).empty());
  EXPECT_TRUE(apply_png_predictor(Bytes(40, 0), png(1, 8, 0)).empty());
  // Absurd sizes never allocate: the row cannot fit in the input.
  EXPECT_TRUE(apply_png_predictor(Bytes(40, 0), png(1 << 30, 1 << 30, 1 << 30)).empty());
  // Colors 1, 1 bit, 9 columns: rows of 2 bytes plus the type byte.
  EXPECT_EQ(apply_png_predictor(Bytes(9, 0), png(1, 1, 9)).size(), 6u);
}

TEST(PredictorTest, PaethPrefersLeftThenUp) {
  EXPECT_EQ(paeth_predictor(10, 10, 10), 10);
  EXPECT_EQ(paeth_predictor(1, 2, 3), 1);    // p = 0: pa 1, pb 2, pc 3
  EXPECT_EQ(paeth_predictor(3, 9, 3), 9);    // p = 9: pa 6, pb 0
  EXPECT_EQ(paeth_predictor(9, 3, 9), 3);
  EXPECT_EQ(paeth_predictor(2, 9, 10), 2);   // p = 1: pa 1, pb 8, pc 9
  EXPECT_EQ(paeth_predictor(0, 0, 255), 0);  // computed in signed integers, not bytes
}

Dict parms(std::initializer_list<std::pair<const char*, PDFObject>> entries) {
  Dict d;
  for (const auto& [k, v] : entries) d.set(k, v);
  return d;
}

TEST(PredictorTest, ParametersSelectThePredictor) {
  const Bytes up_rows = {2, 1, 2, 2, 1, 2};  // two Up rows of two bytes
  const Bytes decoded = {1, 2, 2, 4};
  struct Case {
    Dict parms;
    Bytes expected;
  };
  const Case cases[] = {
      {parms({{"Predictor", PDFObject(12)}, {"Columns", PDFObject(2)}}), decoded},
      {parms({{"Predictor", PDFObject(15)}, {"Columns", PDFObject(2)}}), decoded},
      {parms({{"Predictor", PDFObject(-1)}, {"Columns", PDFObject(2)}}), decoded},
      {parms({{"Predictor", PDFObject(1)}, {"Columns", PDFObject(2)}}), up_rows},
      {parms({{"Predictor", PDFObject(12.0)}, {"Columns", PDFObject(2)}}), up_rows},
      {parms({{"Predictor", PDFObject::name("A")}}), up_rows},
      {parms({{"Columns", PDFObject(2)}}), up_rows},
      {parms({}), up_rows},
      // A Columns value that is not an integer counts as absent (default 1).
      {parms({{"Predictor", PDFObject(12)}, {"Columns", PDFObject(2.0)}}), Bytes{1, 3, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(apply_predictor(up_rows, c.parms), c.expected);
}

TEST(PredictorTest, TiffPredictorAddsTheLeftPixel) {
  struct Case {
    std::int64_t colors, bpc, columns;
    Bytes encoded, expected;
  };
  const Case cases[] = {
      {1, 8, 4, {10, 1, 1, 1, 5, 255, 2, 0}, {10, 11, 12, 13, 5, 4, 6, 6}},
      {2, 8, 2, {1, 2, 3, 4}, {1, 2, 4, 6}},
      {1, 16, 2, {0x01, 0xFF, 0x00, 0x01}, {0x01, 0xFF, 0x02, 0x00}},  // carry into high byte
      {1, 4, 4, {0x31, 0x2F}, {0x34, 0x65}},                           // 3,1,2,15 -> 3,4,6,5
      {1, 1, 8, {0b10000001}, {0b11111110}},
      {1, 8, 3, {1, 1, 1, 9}, {1, 2, 3, 9}},  // trailing partial row kept as stored
      {1, 5, 2, {7, 7}, {7, 7}},              // unsupported depth: unchanged
  };
  for (const Case& c : cases) {
    PredictorParams p{2, c.colors, c.bpc, c.columns};
    EXPECT_EQ(apply_tiff_predictor(c.encoded, p), c.expected) << c.colors << " " << c.bpc;
  }
}

}  // namespace
}  // namespace kordune
