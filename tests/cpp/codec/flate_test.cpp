/*
 * Checks how flate_decode treats whole, damaged, cut and oversized zlib streams. Test data is made
 * by sample, compressed with zlib itself by deflate_bytes, then altered before decoding. The
 * result carries the bytes recovered along with separate corrupt and truncated flags, so a fault
 * does not discard earlier output.
 */
#include "core/codec/flate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace kordune {
namespace {

std::vector<std::uint8_t> deflate_bytes(const std::vector<std::uint8_t>& data) {
  // compressBound gives the worst-case size for the buffer; compress2 then overwrites size with
  // the length really used, and the resize below trims to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> sample(std::size_t n) {
  std::mt19937 rng(42);
  std::vector<std::uint8_t> v(n);
  // The literal has 27 characters, so the index never reaches its terminating zero. The fixed seed
  // gives the same bytes on each run.
  for (auto& b : v) b = static_cast<std::uint8_t>("BT /F1 12 Tf (Hello) Tj ET\n"[rng() % 27]);
  return v;
}

bool is_prefix(const std::vector<std::uint8_t>& prefix, const std::vector<std::uint8_t>& whole) {
  // The size test must come first, since std::equal would read past the end of a shorter whole.
  return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

TEST(FlateTest, InflatesValidData) {
  const auto data = sample(200000);  // several input and output chunks
  FlateResult r = flate_decode(deflate_bytes(data));
  EXPECT_FALSE(r.corrupt);
  EXPECT_FALSE(r.truncated);
  EXPECT_EQ(r.bytes, data);
}

TEST(FlateTest, WrongChecksumStillGivesTheWholeContent) {
  const auto data = sample(5000);
  auto z = deflate_bytes(data);
  z.back() ^= 0xFF;  // last byte of the Adler-32
  FlateResult r = flate_decode(z);
  EXPECT_TRUE(r.corrupt);
  // The checksum follows the compressed data, so all content is already decoded when the mismatch
  // shows.
  EXPECT_EQ(r.bytes, data);
}

TEST(FlateTest, CorruptDataGivesWhatCameBeforeTheFault) {
  const auto data = sample(50000);
  auto z = deflate_bytes(data);
  // Flip bytes in the middle until zlib reports a fault (some flips still decode).
  for (std::size_t at = z.size() / 2; at < z.size(); ++at) {
    auto damaged = z;
    damaged[at] = static_cast<std::uint8_t>(~damaged[at]);
    FlateResult r = flate_decode(damaged);
    if (!r.corrupt) continue;
    EXPECT_GT(r.bytes.size(), 1000u);
    // Everything decoded up to the damaged byte is the original data.
    std::size_t sure = std::min<std::size_t>(r.bytes.size(), 1000);
    EXPECT_TRUE(std::equal(r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(sure),
                           data.begin()));
    return;
  }
  FAIL() << "no flip was reported as corrupt";
}

TEST(FlateTest, TruncatedDataGivesThePrefix) {
  const auto data = sample(100000);
  auto z = deflate_bytes(data);
  z.resize(z.size() / 3);
  FlateResult r = flate_decode(z);
  // Input that merely ends early does not count as corrupt.
  EXPECT_FALSE(r.corrupt);
  EXPECT_GT(r.bytes.size(), 10000u);
  EXPECT_TRUE(is_prefix(r.bytes, data));
}

TEST(FlateTest, DataWithoutZlibHeaderGivesNothing) {
  const auto data = sample(1000);
  auto z = deflate_bytes(data);
  // The zlib header is two bytes long.
  std::vector<std::uint8_t> raw(z.begin() + 2, z.end());  // raw deflate, no header
  FlateResult r = flate_decode(raw);
  EXPECT_TRUE(r.corrupt);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_TRUE(flate_decode({}).bytes.empty());
}

TEST(FlateTest, OutputStopsAtTheCap) {
  std::vector<std::uint8_t> zeros(10 << 20, 0);  // 10 MiB of zeros deflate to ~10 KiB
  auto z = deflate_bytes(zeros);
  // The cap is 1 MiB, a tenth of the full output.
  FlateResult r = flate_decode(z, 1 << 20);
  EXPECT_TRUE(r.truncated);
  EXPECT_EQ(r.bytes.size(), std::size_t{1} << 20);
}

TEST(FlateTest, BytesAfterTheEndOfTheStreamAreIgnored) {
  const auto data = sample(300);
  auto z = deflate_bytes(data);
  z.insert(z.end(), {'\r', '\n', 'j', 'u', 'n', 'k'});
  FlateResult r = flate_decode(z);
  EXPECT_FALSE(r.corrupt);
  EXPECT_EQ(r.bytes, data);
}

}  // namespace
}  // namespace kordune
