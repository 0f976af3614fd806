// Arcfour: the RC4 stream cipher. Encryption and decryption are the same operation; the key
// stream continues across calls of `process` on one object.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/result.h"

namespace kordune {

class Arcfour {
 public:
  static constexpr std::size_t kMaxKeyLength = 256;

  // The key schedule; a key of 0 or more than 256 bytes is refused with EncryptionError
  // "RC4 key must be 1-256 bytes".
  static Result<Arcfour> create(std::span<const std::uint8_t> key);

  // XORs `data` with the next data.size() bytes of the key stream.
  std::vector<std::uint8_t> process(std::span<const std::uint8_t> data);
  void process_in_place(std::span<std::uint8_t> data);

 private:
  Arcfour() = default;

  std::array<std::uint8_t, 256> state_{};
  std::uint8_t i_ = 0;
  std::uint8_t j_ = 0;
};

}  // namespace kordune
