// The file-key and object-key algorithms shared by the RC4-era handlers (revisions 2 to 4):
// the MD5 key derivation from a password, the user-password test, the owner-password route,
// and the per-object RC4 and AES-128 decryption. Also the AES-CBC payload rule that the
// AES-256 handler shares.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kordune::standard_keys {

// What the key derivation reads from the handler.
struct Rc4KeyParams {
  std::int64_t r = 0;
  std::size_t key_length = 0;  // n: 5 for R 2, /Length / 8 for R 3, 16 for R 4
  std::string_view o;
  std::string_view u;
  std::uint32_t p = 0;
  std::string_view docid;
  bool metadata_in_clear = false;  // revision 4 with /EncryptMetadata false
};

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The file key of a password (the first 32 bytes count), whether or not it is right.
std::vector<std::uint8_t> compute_encryption_key(const Rc4KeyParams& params,
                                                 std::span<const std::uint8_t> password);

// The /U value a file with this key would store (32 bytes for R 2, 16 for R 3 and 4).
std::vector<std::uint8_t> compute_u_value(const Rc4KeyParams& params,
                                          std::span<const std::uint8_t> key);

// The file key when `password` is the user password.
std::optional<std::vector<std::uint8_t>> authenticate_user_password(
    const Rc4KeyParams& params, std::span<const std::uint8_t> password);

// The file key when `password` is the owner password: it decrypts /O to the user password.
std::optional<std::vector<std::uint8_t>> authenticate_owner_password(
    const Rc4KeyParams& params, std::span<const std::uint8_t> password);

// RC4 under the object key (MD5 of file key, object and generation numbers).
std::vector<std::uint8_t> decrypt_rc4(std::span<const std::uint8_t> key, std::uint32_t objid,
                                      std::uint16_t genno, std::span<const std::uint8_t> data);

// AES-128-CBC under the object key (as for RC4, with "sAlT" appended to the digest input).
std::vector<std::uint8_t> decrypt_aes128(std::span<const std::uint8_t> key, std::uint32_t objid,
                                         std::uint16_t genno, std::span<const std::uint8_t> data);

// The AES-CBC payload rule: the first 16 bytes are the IV, the rest is decrypted and unpadded.
// Shorter data comes back unchanged, exactly 16 bytes give nothing, and a payload that is not a
// whole number of blocks comes back unchanged.
std::vector<std::uint8_t> decrypt_aes_payload(std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> data);

}  // namespace kordune::standard_keys
