// AES in CBC mode without padding, and the removal of PKCS#7-style padding.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace kordune {

inline constexpr std::size_t kAesBlockSize = 16;

// AES-128 (16-byte key) or AES-256 (32-byte key) CBC decryption; no padding is removed.
// The IV must have 16 bytes and the data a whole number of blocks; a breach is refused with
// EncryptionError ("AES key must be 16 or 32 bytes", "AES IV must be 16 bytes", "AES data must
// be a multiple of 16 bytes").
Result<std::vector<std::uint8_t>> aes_cbc_decrypt(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> iv,
                                                  std::span<const std::uint8_t> data);

// AES-128-CBC encryption, no padding added; the key must have 16 bytes ("AES-128 key must be
// 16 bytes"), the IV and data as for decryption.
Result<std::vector<std::uint8_t>> aes_cbc_encrypt(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> iv,
                                                  std::span<const std::uint8_t> data);

// The data without its padding: when the last byte b is 1 to 16 and the last b bytes all
// equal b, those b bytes are dropped; otherwise (empty data included) the data is whole.
std::span<const std::uint8_t> unpad_aes(std::span<const std::uint8_t> data);

}  // namespace kordune
