/*
 * Derives file keys from passwords and object keys from file keys. Both password tests end in the
 * same check: a candidate key is computed, the /U value it implies is rebuilt and compared with
 * the stored one. The owner route first recovers the user password from /O and then runs the user
 * test on it. The functions keep no state; what they need comes in through the parameters.
 */
#include "core/document/standard_security_handler_keys.h"

#include <algorithm>
#include <array>

#include "core/codec/aes.h"
#include "core/codec/arcfour.h"
#include "core/codec/digest.h"

namespace kordune::standard_keys {
namespace {

// The password padding string of the standard security handler.
constexpr std::array<std::uint8_t, 32> kPasswordPadding = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};
constexpr std::array<std::uint8_t, 4> kAesSalt = {'s', 'A', 'l', 'T'};
constexpr std::array<std::uint8_t, 4> kMetadataInClearMarker = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr int kKeyHashRounds = 50;
constexpr int kUserKeyPasses = 20;

// Always yields 32 bytes: a 6-byte password is followed by the first 26 padding bytes, an empty
// one becomes the whole padding string, and bytes past the 32nd are dropped.
std::array<std::uint8_t, 32> pad_password(std::span<const std::uint8_t> password) {
  std::array<std::uint8_t, 32> padded{};
  const std::size_t used = std::min(password.size(), padded.size());
  std::copy_n(password.begin(), used, padded.begin());
  std::copy_n(kPasswordPadding.begin(), padded.size() - used, padded.begin() + used);
  return padded;
}

// RC4 XORs the data with a key stream, so this one function both encrypts and decrypts.
std::vector<std::uint8_t> rc4(std::span<const std::uint8_t> key,
                              std::span<const std::uint8_t> data) {
  auto cipher = Arcfour::create(key);
  // Every key here has 1 to 16 bytes, which the cipher accepts.
  if (!cipher) return {data.begin(), data.end()};
  return cipher->process(data);
}

std::vector<std::uint8_t> xor_key(std::span<const std::uint8_t> key, std::uint8_t mask) {
  std::vector<std::uint8_t> out(key.begin(), key.end());
  for (std::uint8_t& b : out) b ^= mask;
  return out;
}

// Hashes the file key, the low three bytes of the object number and both bytes of the generation
// number, low byte first, then the suffix. Object 0x0102 in generation 0 adds 02 01 00 00 00. The
// order is fixed by the file format; changing it gives wrong keys.
std::vector<std::uint8_t> object_key_digest(std::span<const std::uint8_t> key, std::uint32_t objid,
                                            std::uint16_t genno,
                                            std::span<const std::uint8_t> suffix) {
  const std::array<std::uint8_t, 5> numbers = {
      static_cast<std::uint8_t>(objid), static_cast<std::uint8_t>(objid >> 8),
      static_cast<std::uint8_t>(objid >> 16), static_cast<std::uint8_t>(genno),
      static_cast<std::uint8_t>(genno >> 8)};
  return md5({key, numbers, suffix});
}

}  // namespace

std::vector<std::uint8_t> compute_encryption_key(const Rc4KeyParams& params,
                                                 std::span<const std::uint8_t> password) {
  const auto padded = pad_password(password);
  const std::array<std::uint8_t, 4> p = {
      static_cast<std::uint8_t>(params.p), static_cast<std::uint8_t>(params.p >> 8),
      static_cast<std::uint8_t>(params.p >> 16), static_cast<std::uint8_t>(params.p >> 24)};
  // Left empty, the marker adds nothing to the digest, so the key differs only when metadata is in
  // clear.
  std::span<const std::uint8_t> marker;
  if (params.metadata_in_clear) marker = kMetadataInClearMarker;
  std::vector<std::uint8_t> hash =
      md5({padded, bytes_of(params.o), p, bytes_of(params.docid), marker});
  if (params.r == 2) {
    // Revision 2 takes the first 5 bytes of the digest and skips the extra rounds.
    hash.resize(5);
    return hash;
  }
  const std::size_t n = std::min(params.key_length, hash.size());
  for (int round = 0; round < kKeyHashRounds; ++round) {
    // Each round hashes only the first n bytes of the previous digest, not all 16, so the key
    // length affects the result beyond the final cut.
    hash = md5({std::span<const std::uint8_t>(hash).first(n)});
  }
  hash.resize(n);
  return hash;
}

std::vector<std::uint8_t> compute_u_value(const Rc4KeyParams& params,
                                          std::span<const std::uint8_t> key) {
  if (params.r == 2) return rc4(key, kPasswordPadding);
  std::vector<std::uint8_t> value = rc4(key, md5({kPasswordPadding, bytes_of(params.docid)}));
  // The rc4 call above is pass 0 with the plain key; passes 1 to 19 XOR each key byte with the
  // pass number, making 20 in all.
  for (int pass = 1; pass < kUserKeyPasses; ++pass) {
    value = rc4(xor_key(key, static_cast<std::uint8_t>(pass)), value);
  }
  return value;
}

std::optional<std::vector<std::uint8_t>> authenticate_user_password(
    const Rc4KeyParams& params, std::span<const std::uint8_t> password) {
  std::vector<std::uint8_t> key = compute_encryption_key(params, password);
  // A wrong password still produces a key; only this comparison value tells whether it is right.
  const std::vector<std::uint8_t> expected = compute_u_value(params, key);
  const std::span<const std::uint8_t> u = bytes_of(params.u);
  if (params.r == 2) {
    // The whole /U must match.
    if (u.size() == expected.size() && std::equal(u.begin(), u.end(), expected.begin())) {
      return key;
    }
    return std::nullopt;
  }
  // Revision 3 and later: only the first 16 bytes of /U are significant.
  if (u.size() >= expected.size() && std::equal(expected.begin(), expected.end(), u.begin())) {
    return key;
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> authenticate_owner_password(
    const Rc4KeyParams& params, std::span<const std::uint8_t> password) {
  std::vector<std::uint8_t> hash = md5({pad_password(password)});
  if (params.r >= 3) {
    for (int round = 0; round < kKeyHashRounds; ++round) hash = md5({hash});
  }
  // Unlike the file key derivation, the rounds above hash the full 16 bytes, and the cut to n
  // bytes comes only here.
  const std::size_t n = params.r == 2 ? 5 : std::min(params.key_length, hash.size());
  const std::span<const std::uint8_t> key = std::span<const std::uint8_t>(hash).first(n);
  std::vector<std::uint8_t> user_password;
  if (params.r == 2) {
    user_password = rc4(key, bytes_of(params.o));
  } else {
    user_password.assign(params.o.begin(), params.o.end());
    // Undoes the 20 passes from 19 down to 0. Pass 0 XORs with zero and so uses the key itself.
    for (int pass = kUserKeyPasses - 1; pass >= 0; --pass) {
      user_password = rc4(xor_key(key, static_cast<std::uint8_t>(pass)), user_password);
    }
  }
  // The recovered password still carries its padding. With a 32-byte /O it fills all of
  // pad_password's buffer, so nothing is padded twice.
  return authenticate_user_password(params, user_password);
}

std::vector<std::uint8_t> decrypt_rc4(std::span<const std::uint8_t> key, std::uint32_t objid,
                                      std::uint16_t genno, std::span<const std::uint8_t> data) {
  const std::vector<std::uint8_t> hash = object_key_digest(key, objid, genno, {});
  // The object key is 5 bytes longer than the file key, up to the digest's 16: a 5-byte key gives
  // 10 bytes, a 16-byte key stays at 16.
  const std::size_t length = std::min<std::size_t>(key.size() + 5, hash.size());
  return rc4(std::span<const std::uint8_t>(hash).first(length), data);
}

std::vector<std::uint8_t> decrypt_aes128(std::span<const std::uint8_t> key, std::uint32_t objid,
                                         std::uint16_t genno, std::span<const std::uint8_t> data) {
  // The whole 16-byte digest is the key, as AES-128 requires, so no length is computed here.
  return decrypt_aes_payload(object_key_digest(key, objid, genno, kAesSalt), data);
}

std::vector<std::uint8_t> decrypt_aes_payload(std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> data) {
  if (data.size() < kAesBlockSize) return {data.begin(), data.end()};
  const auto iv = data.first(kAesBlockSize);
  const auto payload = data.subspan(kAesBlockSize);
  auto plain = aes_cbc_decrypt(key, iv, payload);
  // Only a ragged payload is refused: the key has 16 or 32 bytes and the IV 16.
  if (!plain) return {data.begin(), data.end()};
  // Only the size of the unpadded result is used: the buffer is cut in place to drop the padding.
  plain->resize(unpad_aes(*plain).size());
  return std::move(*plain);
}

}  // namespace kordune::standard_keys
