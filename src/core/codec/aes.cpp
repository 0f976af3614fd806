/*
 * Decrypts and encrypts whole 16-byte blocks through OpenSSL's EVP interface, with both directions
 * sharing run_cbc. The public functions check sizes first, because run_cbc passes the key and IV
 * as bare pointers and relies on their lengths. A wrong size comes back as an error Result, while
 * a failed cipher set-up or update is thrown as std::bad_alloc. Removing padding is a separate
 * step on the decrypted bytes, and it returns a view into them.
 */
#include "core/codec/aes.h"

#include <algorithm>
#include <memory>
#include <new>

#include <openssl/evp.h>

namespace kordune {
namespace {

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

Result<void> check_iv_and_data(std::span<const std::uint8_t> iv,
                               std::span<const std::uint8_t> data) {
  if (iv.size() != kAesBlockSize)
    return fail(PdfError::encryption_error("AES IV must be 16 bytes"));
  if (data.size() % kAesBlockSize != 0) {
    return fail(PdfError::encryption_error("AES data must be a multiple of 16 bytes"));
  }
  return {};
}

// Runs the cipher over a copy of `data`, in place, block-aligned, without padding.
std::vector<std::uint8_t> run_cbc(const EVP_CIPHER* cipher, bool encrypt,
                                  std::span<const std::uint8_t> key,
                                  std::span<const std::uint8_t> iv,
                                  std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out(data.begin(), data.end());
  // Empty data passes the size check, as 0 is a multiple of 16, and ends here before a context is
  // made.
  if (out.empty()) return out;
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  // With checked key, IV and block-aligned data, the calls below fail only without memory.
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    throw std::bad_alloc();
  }
  // EVP pads by default: encrypting 16 bytes would then give 32, more than out holds, and
  // decrypting would check and strip the last block.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &written, out.data(), static_cast<int>(out.size())) !=
      1) {
    throw std::bad_alloc();
  }
  int tail = 0;
  EVP_CipherFinal_ex(ctx.get(), out.data() + written, &tail);
  return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> aes_cbc_decrypt(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> iv,
                                                  std::span<const std::uint8_t> data) {
  if (key.size() != 16 && key.size() != 32) {
    return fail(PdfError::encryption_error("AES key must be 16 or 32 bytes"));
  }
  KD_TRY_VOID(check_iv_and_data(iv, data));
  return run_cbc(key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), false, key, iv, data);
}

Result<std::vector<std::uint8_t>> aes_cbc_encrypt(std::span<const std::uint8_t> key,
                                                  std::span<const std::uint8_t> iv,
                                                  std::span<const std::uint8_t> data) {
  if (key.size() != 16) return fail(PdfError::encryption_error("AES-128 key must be 16 bytes"));
  KD_TRY_VOID(check_iv_and_data(iv, data));
  return run_cbc(EVP_aes_128_cbc(), true, key, iv, data);
}

std::span<const std::uint8_t> unpad_aes(std::span<const std::uint8_t> data) {
  if (data.empty()) return data;
  const std::uint8_t pad = data.back();
  // A pad longer than the data must be ruled out before last(pad), which needs pad <= size.
  // Sixteen bytes ending in 3, 3, 3 come back as 13; ending in 2, 3, 3 they come back whole.
  if (pad < 1 || pad > kAesBlockSize || pad > data.size()) return data;
  auto tail = data.last(pad);
  if (!std::all_of(tail.begin(), tail.end(), [pad](std::uint8_t b) { return b == pad; })) {
    return data;
  }
  return data.first(data.size() - pad);
}

}  // namespace kordune
