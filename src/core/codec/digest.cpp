/*
 * Hashes a list of byte runs with OpenSSL as if they were one buffer. One context takes the runs
 * in order, so "ab" then "c" gives the digest of "abc", and the boundaries leave no trace. The
 * same algorithm lookup serves the hashing and the output size, so the buffer fits what is
 * written.
 */
#include "core/codec/digest.h"

#include <memory>
#include <new>

#include <openssl/evp.h>

namespace kordune {
namespace {

const EVP_MD* evp_md(DigestAlgorithm algorithm) {
  switch (algorithm) {
    case DigestAlgorithm::Md5:
      return EVP_md5();
    case DigestAlgorithm::Sha256:
      return EVP_sha256();
    case DigestAlgorithm::Sha384:
      return EVP_sha384();
    case DigestAlgorithm::Sha512:
      return EVP_sha512();
  }
  return EVP_sha256();
}

// Lets unique_ptr release the context on each way out, including the throws.
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::size_t digest_size(DigestAlgorithm algorithm) {
  return static_cast<std::size_t>(EVP_MD_get_size(evp_md(algorithm)));
}

std::vector<std::uint8_t> digest(DigestAlgorithm algorithm,
                                 std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  // Initialising a built-in digest and feeding it fail only when memory runs out.
  if (!ctx || EVP_DigestInit_ex(ctx.get(), evp_md(algorithm), nullptr) != 1) {
    throw std::bad_alloc();
  }
  for (std::span<const std::uint8_t> part : parts) {
    // An empty span may carry a null pointer, so it is skipped; it would add nothing anyway.
    if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1) {
      throw std::bad_alloc();
    }
  }
  std::vector<std::uint8_t> out(digest_size(algorithm));
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1) throw std::bad_alloc();
  out.resize(length);
  return out;
}

}  // namespace kordune
