/*
 * Checks an RC4 cipher against known ciphertexts, for the continuity of its key stream and for the
 * key lengths it accepts. Arcfour::create gives either a cipher or an error, and process returns
 * the transformed bytes while moving that cipher's key stream forward. Since a used cipher has
 * left the start of its stream, a test that needs the stream from the beginning creates another
 * one with the same key.
 */
#include "core/codec/arcfour.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/hex.h"

namespace kordune {
namespace {

using testing::hex;
using testing::unhex;

// The span borrows the characters, so the text must outlive it, as string literals do. The length
// comes from the view, which keeps zero bytes in the data.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct KnownAnswer {
  std::vector<std::uint8_t> key;
  std::string_view plaintext;
  std::string_view ciphertext;
};

TEST(ArcfourTest, KnownAnswers) {
  const KnownAnswer cases[] = {
      {unhex("4b6579"), "Plaintext", "bbf316e8d940af0ad3"},                       // "Key"
      {unhex("57696b69"), "pedia", "1021bf0420"},                                 // "Wiki"
      {unhex("536563726574"), "Attack at dawn", "4543cb48deea40ac797757fb1333"},  // "Secret"
      // RFC 6229, 40-bit key 0102030405: the first 16 key-stream bytes (plaintext of zeros).
      {unhex("0102030405"), std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16),
       "b2396305f03dc027ccc3524a0a1118a8"},
  };
  for (const auto& c : cases) {
    auto cipher = Arcfour::create(c.key);
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(hex(cipher->process(bytes(c.plaintext))), c.ciphertext) << c.plaintext;
    // Decryption is the same operation with a fresh key stream.
    auto again = Arcfour::create(c.key);
    EXPECT_EQ(again->process(unhex(c.ciphertext)),
              std::vector<std::uint8_t>(c.plaintext.begin(), c.plaintext.end()));
  }
}

TEST(ArcfourTest, KeyStreamContinuesAcrossCalls) {
  const std::string_view text = "Two halves of one message, one key stream.";
  auto whole = Arcfour::create(bytes("Secret"));
  const auto expected = whole->process(bytes(text));

  auto split = Arcfour::create(bytes("Secret"));
  auto first = split->process(bytes(text.substr(0, 17)));
  // This call must start at key-stream byte 17; restarting at byte 0 would give other bytes than
  // the whole run.
  auto second = split->process(bytes(text.substr(17)));
  first.insert(first.end(), second.begin(), second.end());
  EXPECT_EQ(first, expected);
  // A second call with the same input differs: the stream moved on.
  auto moved = Arcfour::create(bytes("Secret"));
  // One call gets key-stream bytes 0 to 2 and the other 3 to 5. Which runs first is unspecified,
  // but the inequality holds either way.
  EXPECT_NE(moved->process(bytes("abc")), moved->process(bytes("abc")));
}

TEST(ArcfourTest, KeyLengthLimits) {
  const std::vector<std::uint8_t> longest(256, 7);
  const std::vector<std::uint8_t> too_long(257, 7);
  EXPECT_TRUE(Arcfour::create(longest).has_value());
  EXPECT_TRUE(Arcfour::create(bytes("k")).has_value());
  // The lengths just outside the range: 0 and 257 bytes.
  for (std::span<const std::uint8_t> key :
       {std::span<const std::uint8_t>(), std::span<const std::uint8_t>(too_long)}) {
    auto cipher = Arcfour::create(key);
    ASSERT_FALSE(cipher.has_value());
    EXPECT_EQ(cipher.error().message(), "encryption error: RC4 key must be 1-256 bytes");
  }
}

}  // namespace
}  // namespace kordune
