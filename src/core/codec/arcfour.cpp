/*
 * Shuffles the values 0 to 255 under the key, then draws one key-stream byte from that table for
 * each data byte. Since state_, i_ and j_ move on with the data, decrypting needs a new object
 * from the same key, fed from the same starting point.
 */
#include "core/codec/arcfour.h"

#include <utility>

namespace kordune {

Result<Arcfour> Arcfour::create(std::span<const std::uint8_t> key) {
  if (key.empty() || key.size() > kMaxKeyLength) {
    return fail(PdfError::encryption_error("RC4 key must be 1-256 bytes"));
  }
  Arcfour cipher;
  for (std::size_t k = 0; k < 256; ++k) cipher.state_[k] = static_cast<std::uint8_t>(k);
  std::uint8_t j = 0;
  for (std::size_t k = 0; k < 256; ++k) {
    // A short key repeats: with 3 bytes, k = 5 uses key[2]. The cast wraps j modulo 256.
    j = static_cast<std::uint8_t>(j + cipher.state_[k] + key[k % key.size()]);
    std::swap(cipher.state_[k], cipher.state_[j]);
  }
  return cipher;
}

void Arcfour::process_in_place(std::span<std::uint8_t> data) {
  // SAFETY: i_, j_ and the sum below are 8-bit, so every index is within the 256-byte state.
  for (std::uint8_t& byte : data) {
    i_ = static_cast<std::uint8_t>(i_ + 1);
    j_ = static_cast<std::uint8_t>(j_ + state_[i_]);
    std::swap(state_[i_], state_[j_]);
    byte ^= state_[static_cast<std::uint8_t>(state_[i_] + state_[j_])];
  }
}

std::vector<std::uint8_t> Arcfour::process(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(data.begin(), data.end());
  process_in_place(out);
  return out;
}

}  // namespace kordune
