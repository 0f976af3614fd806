#include "core/codec/lzw.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

namespace kordune {
namespace {

// A plain LZW encoder, written from the format description, to make test data: 9-12 bit codes
// written most significant bit first, clear code 256 at the start and when the table is full.
std::vector<std::uint8_t> lzw_encode(const std::vector<std::uint8_t>& data, int early) {
  std::vector<std::uint8_t> out;
  std::uint64_t bits = 0;
  int nbits = 0;
  int width = 9;
  auto put = [&](unsigned code) {
    bits = (bits << width) | code;
    nbits += width;
    while (nbits >= 8) {
      out.push_back(static_cast<std::uint8_t>(bits >> (nbits - 8)));
      nbits -= 8;
    }
  };
  std::map<std::string, unsigned> table;
  unsigned next = 258;
  auto reset = [&] {
    table.clear();
    for (unsigned c = 0; c < 256; ++c) table[std::string(1, static_cast<char>(c))] = c;
    next = 258;
  };
  reset();
  put(256);
  std::string w;
  for (std::uint8_t byte : data) {
    std::string wc = w + static_cast<char>(byte);
    if (table.count(wc)) {
      w = wc;
      continue;
    }
    put(table[w]);
    table[wc] = next++;
    // The decoder learns each entry one code later, so it sees `next - 1` here.
    if (next - 1 + early >= (1u << width) && width < 12) ++width;
    if (next == 4094) {
      put(256);
      reset();
      width = 9;
    }
    w = std::string(1, static_cast<char>(byte));
  }
  if (!w.empty()) put(table[w]);
  put(257);
  if (nbits > 0) out.push_back(static_cast<std::uint8_t>(bits << (8 - nbits)));
  return out;
}

std::vector<std::uint8_t> random_text(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>('a' + rng() % 6);
  return v;
}

TEST(LzwTest, DecodesTheStandardExampleWithEitherConvention) {
  const std::vector<std::uint8_t> example = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
  for (int early : {0, 1}) {
    auto r = lzwdecode_with_earlychange(example, early);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(std::string(r->begin(), r->end()), "-----A---B") << early;
  }
  auto r = lzwdecode(example);
  EXPECT_EQ(std::string(r->begin(), r->end()), "-----A---B");
}

TEST(LzwTest, LongStreamsNeedTheirOwnCodeWidthConvention) {
  // Enough data to pass 511, 1023 and 2047 entries and to clear the table several times.
  const auto data = random_text(60000, 7);
  for (int early : {0, 1}) {
    auto encoded = lzw_encode(data, early);
    auto right = lzwdecode_with_earlychange(encoded, early);
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(*right, data) << early;
    auto wrong = lzwdecode_with_earlychange(encoded, 1 - early);
    EXPECT_NE(*wrong, data) << early;
  }
}

TEST(LzwTest, InvalidCodeEndsDecodingWithTheBytesSoFar) {
  // 9-bit codes: 256 (clear), 65 'A', 66 'B', 300 (not defined yet: next would be 259).
  const std::vector<std::uint8_t> encoded = {0x80, 0x10, 0x48, 0x52, 0xC0};
  auto r = lzwdecode(encoded);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(std::string(r->begin(), r->end()), "AB");
}

TEST(LzwTest, OutputStopsAtTheCap) {
  std::vector<std::uint8_t> data(100000, 'x');
  auto r = lzwdecode(lzw_encode(data, 1), 1000);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->size(), 1000u);
}

TEST(LzwTest, TruncatedInputGivesThePrefix) {
  const auto data = random_text(5000, 3);
  auto encoded = lzw_encode(data, 1);
  encoded.resize(encoded.size() / 2);
  auto r = lzwdecode(encoded);
  ASSERT_TRUE(r.has_value());
  ASSERT_GT(r->size(), 1000u);
  EXPECT_TRUE(std::equal(r->begin(), r->end(), data.begin()));
}

}  // namespace
}  // namespace kordune
