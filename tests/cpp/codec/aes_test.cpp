/*
 * Checks AES in CBC mode against published vectors, then the inputs it refuses, then the removal
 * of padding. Encryption takes 16-byte keys only, while decryption takes 16 or 32 bytes.
 * Decryption returns as many bytes as it was given and leaves any padding in place; unpad_aes is a
 * separate step that a caller applies to the result.
 */
#include "core/codec/aes.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/hex.h"

namespace kordune {
namespace {

using testing::hex;
using testing::unhex;

// NIST SP 800-38A, F.2.1/F.2.2 (AES-128) and F.2.5/F.2.6 (AES-256): the first two blocks.
constexpr std::string_view kIv = "000102030405060708090a0b0c0d0e0f";
constexpr std::string_view kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51";
constexpr std::string_view kKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
constexpr std::string_view kCipher128 =
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2";
constexpr std::string_view kKey256 =
    "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
constexpr std::string_view kCipher256 =
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d";

TEST(AesTest, CbcKnownAnswers) {
  auto enc = aes_cbc_encrypt(unhex(kKey128), unhex(kIv), unhex(kPlain));
  ASSERT_TRUE(enc.has_value());
  EXPECT_EQ(hex(*enc), kCipher128);

  const std::pair<std::string_view, std::string_view> decryptions[] = {{kKey128, kCipher128},
                                                                       {kKey256, kCipher256}};
  // The strings are hex, so 32 digits make one 16-byte block and the substr calls below split
  // exactly between the two blocks.
  for (const auto& [key, cipher] : decryptions) {
    auto dec = aes_cbc_decrypt(unhex(key), unhex(kIv), unhex(cipher));
    ASSERT_TRUE(dec.has_value());
    EXPECT_EQ(hex(*dec), kPlain);
    // The second block alone decrypts with the first ciphertext block as its IV.
    auto tail = aes_cbc_decrypt(unhex(key), unhex(cipher.substr(0, 32)), unhex(cipher.substr(32)));
    EXPECT_EQ(hex(*tail), kPlain.substr(32));
  }
  // Zero bytes count as a multiple of 16, so empty data gives an empty result and not an error.
  auto empty = aes_cbc_decrypt(unhex(kKey128), unhex(kIv), {});
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
}

TEST(AesTest, PreconditionsAreRefused) {
  const auto key16 = unhex(kKey128);
  // 24 bytes is a valid AES key length in general, but this code does not support it.
  const auto key24 = unhex("000102030405060708090a0b0c0d0e0f1011121314151617");
  const auto iv = unhex(kIv);
  const auto short_iv = unhex("0001");
  const auto block = unhex(kPlain.substr(0, 32));
  const auto ragged = unhex("000102");
  struct Case {
    bool encrypt;
    std::span<const std::uint8_t> key, iv, data;
    std::string_view message;
  };
  const Case cases[] = {
      {false, key24, iv, block, "AES key must be 16 or 32 bytes"},
      {false, key16, short_iv, block, "AES IV must be 16 bytes"},
      {false, key16, iv, ragged, "AES data must be a multiple of 16 bytes"},
      {true, unhex(kKey256), iv, block, "AES-128 key must be 16 bytes"},
      {true, key16, short_iv, block, "AES IV must be 16 bytes"},
      {true, key16, iv, ragged, "AES data must be a multiple of 16 bytes"},
  };
  // Each case breaks a single precondition, so the message shows which check refused it.
  for (const auto& c : cases) {
    auto r =
        c.encrypt ? aes_cbc_encrypt(c.key, c.iv, c.data) : aes_cbc_decrypt(c.key, c.iv, c.data);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().kind(), PdfError::Kind::EncryptionError);
    EXPECT_EQ(r.error().text(), c.message);
  }
}

// The last byte n gives the padding length. It is removed only if n is at least 1, no larger than
// the data, and the last n bytes all equal n. After the 12-byte body, 04040404 leaves 12 bytes,
// while 03040404 has a wrong byte and all 16 stay. A final 00 or 11 (17, more than the 16 bytes
// present) also removes nothing.
TEST(AesTest, UnpadRemovesOnlyValidPadding) {
  const std::string_view body = "000102030405060708090a0b";
  const std::pair<std::string, std::size_t> cases[] = {
      {std::string(body) + "04040404", 12},
      {std::string(body) + "03040404", 16},
      {std::string(body) + "01020300", 16},
      {std::string(body) + "01020311", 16},
      {std::string(body) + "01020301", 15},
      {"01", 0},
      {"02", 1},  // asks for more bytes than there are
      {"", 0},
      {"10101010101010101010101010101010", 0},
  };
  for (const auto& [input, kept] : cases) {
    const auto data = unhex(input);
    auto out = unpad_aes(data);
    EXPECT_EQ(out.size(), kept) << input;
    // The result is a view of the input's start and not a copy, so the input must outlive it.
    EXPECT_EQ(out.data(), data.data());
  }
  // Padding longer than the data is not padding, whatever lies before the data.
  const std::vector<std::uint8_t> buffer = {0x02, 0x02};
  EXPECT_EQ(unpad_aes(std::span(buffer).subspan(1)).size(), 1u);
}

}  // namespace
}  // namespace kordune
