// Message digests (MD5, SHA-256, SHA-384, SHA-512) over one or more byte runs, as the
// security handler needs them: its keys are digests of several fields laid end to end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace kordune {

enum class DigestAlgorithm : std::uint8_t { Md5, Sha256, Sha384, Sha512 };

// The digest length in bytes: 16, 32, 48 or 64.
std::size_t digest_size(DigestAlgorithm algorithm);

// The digest of the concatenation of `parts`. Throws std::bad_alloc only when the digest
// context cannot be allocated.
std::vector<std::uint8_t> digest(DigestAlgorithm algorithm,
                                 std::initializer_list<std::span<const std::uint8_t>> parts);

inline std::vector<std::uint8_t> md5(std::initializer_list<std::span<const std::uint8_t>> parts) {
  return digest(DigestAlgorithm::Md5, parts);
}
inline std::vector<std::uint8_t> sha256(
    std::initializer_list<std::span<const std::uint8_t>> parts) {
  return digest(DigestAlgorithm::Sha256, parts);
}

}  // namespace kordune
