#include "core/codec/inflate_chain.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "core/codec/stream_decoder.h"

namespace kordune {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes deflate_bytes(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

Bytes sample(std::size_t n) {
  std::mt19937 rng(7);
  Bytes v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>("1 0 obj << /A [1 2 3] >> endobj\n"[rng() % 32]);
  return v;
}

// Everything the chain gives when read `piece` bytes at a time.
Bytes read_all(const Bytes& input, std::size_t steps, std::size_t cap, std::size_t piece) {
  InflateChain chain(SharedBytes::copy_of(input), steps, cap);
  Bytes out;
  while (!chain.finished()) chain.read_into(out, piece);
  return out;
}

Bytes decode_whole(const Bytes& input, std::size_t steps, std::size_t cap) {
  std::vector<FilterStep> chain(steps, FilterStep{"FlateDecode", nullptr});
  return decode_filter_chain(input, chain, FilterLimits{cap, 16});
}

// Read in pieces of any size, the chain gives exactly what decoding the whole stream gives:
// for valid data, one and two layers, data cut short, corrupt data, a wrong checksum, a bad
// header, empty input and output caps that stop a layer part-way.
TEST(InflateChainTest, GivesWhatTheWholeDecodeGives) {
  const Bytes text = sample(300000);
  const Bytes once = deflate_bytes(text);
  const Bytes twice = deflate_bytes(once);
  Bytes cut = once;
  cut.resize(cut.size() / 2);
  Bytes corrupt = once;
  corrupt[corrupt.size() / 3] ^= 0x55;
  Bytes checksum = once;
  checksum.back() ^= 1;
  struct Case {
    const char* name;
    Bytes input;
    std::size_t steps;
    std::size_t cap;
  };
  const Case cases[] = {
      {"one layer", once, 1, kDefaultMaxDecodedBytes},
      {"two layers", twice, 2, kDefaultMaxDecodedBytes},
      {"cut short", cut, 1, kDefaultMaxDecodedBytes},
      {"corrupt", corrupt, 1, kDefaultMaxDecodedBytes},
      {"wrong checksum", checksum, 1, kDefaultMaxDecodedBytes},
      {"no zlib header", Bytes(once.begin() + 2, once.end()), 1, kDefaultMaxDecodedBytes},
      {"empty", {}, 1, kDefaultMaxDecodedBytes},
      {"capped", once, 1, 100000},
      {"inner layer capped", twice, 2, once.size() / 2},
      {"three layers over two", twice, 3, kDefaultMaxDecodedBytes},
  };
  for (const Case& c : cases) {
    const Bytes whole = decode_whole(c.input, c.steps, c.cap);
    for (std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
      if (piece == 1 && whole.size() > 20000) continue;
      EXPECT_EQ(read_all(c.input, c.steps, c.cap, piece), whole) << c.name << ", " << piece;
    }
  }
}

// The start of a stream that inflates to 256 MiB costs the start only. The data
// asked for comes out at once; decoding stops at the end of the request.
TEST(InflateChainTest, DecodesOnlyWhatIsAskedFor) {
  Bytes zeros(std::size_t{1} << 24, 0);
  Bytes bomb = deflate_bytes(deflate_bytes(zeros));  // 16 MiB in a few hundred bytes
  InflateChain chain(SharedBytes::copy_of(bomb), 2);
  Bytes out;
  chain.read_into(out, 1000);
  EXPECT_EQ(out, Bytes(1000, 0));
  EXPECT_FALSE(chain.finished());
  chain.read_into(out, 1000);
  EXPECT_EQ(out.size(), 2000u);
  EXPECT_GT(chain.state_bytes(), 0u);
}

}  // namespace
}  // namespace kordune
