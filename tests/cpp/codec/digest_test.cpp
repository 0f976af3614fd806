/*
 * Checks the digest functions against published vectors and checks how they treat input given in
 * parts. digest takes an algorithm and a list of byte spans and hashes them as one message; md5
 * takes just the list. The results are compared as lowercase hex text or directly as bytes.
 */
#include "core/codec/digest.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/hex.h"

namespace kordune {
namespace {

using testing::hex;

// Only borrows the text, which must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct KnownAnswer {
  DigestAlgorithm algorithm;
  std::string_view input;
  std::string_view expected;
};

// Published test vectors (RFC 1321, FIPS 180-2).
TEST(DigestTest, KnownAnswers) {
  const KnownAnswer cases[] = {
      {DigestAlgorithm::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestAlgorithm::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {DigestAlgorithm::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {DigestAlgorithm::Sha256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {DigestAlgorithm::Sha384, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
       "8086072ba1e7cc2358baeca134c825a7"},
      {DigestAlgorithm::Sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hex(digest(c.algorithm, {bytes(c.input)})), c.expected) << c.input;
    // Hex text has two digits per byte: SHA-384 gives 48 bytes, so 96 digits.
    EXPECT_EQ(digest_size(c.algorithm) * 2, c.expected.size());
  }
}

TEST(DigestTest, PartsAreConcatenated) {
  for (auto algorithm : {DigestAlgorithm::Md5, DigestAlgorithm::Sha256, DigestAlgorithm::Sha384,
                         DigestAlgorithm::Sha512}) {
    // The empty middle part must change nothing, and no separator or length may enter the hash
    // between parts.
    EXPECT_EQ(digest(algorithm, {bytes("mess"), bytes(""), bytes("age digest")}),
              digest(algorithm, {bytes("message digest")}));
  }
  // "ab" and "c" must give the known MD5 of "abc".
  EXPECT_EQ(hex(md5({bytes("ab"), bytes("c")})), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace kordune
