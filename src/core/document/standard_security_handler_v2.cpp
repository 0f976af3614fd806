/*
 * Reads the /Encrypt entries, derives the file key by trying the password first as user and then
 * as owner password, and keeps that key for all later decryption. A handler is returned only once
 * one of the two tests has succeeded, so decrypt can rely on the key being set.
 */
#include <fmt/format.h>

#include "core/document/standard_security_handler.h"
#include "core/document/standard_security_handler_dict.h"
#include "core/document/standard_security_handler_keys.h"

namespace kordune {

using namespace encrypt_dict;
using namespace standard_keys;

namespace {

constexpr std::int64_t kDefaultKeyBits = 40;
constexpr std::int64_t kMaxKeyBits = 128;

}  // namespace

Result<std::unique_ptr<PDFStandardSecurityHandlerV2>> PDFStandardSecurityHandlerV2::create(
    const Dict& encrypt, std::span<const std::string> document_id, std::string_view password) {
  std::unique_ptr<PDFStandardSecurityHandlerV2> handler(new PDFStandardSecurityHandlerV2());
  handler->r_ = KD_TRY(get_int(encrypt, "R"));
  // Only the upper bound is applied here: 256 becomes 128, while values that are too small are
  // caught below for revision 3.
  handler->length_ = std::min(get_int_default(encrypt, "Length", kDefaultKeyBits), kMaxKeyBits);
  handler->o_ = KD_TRY(get_bytes(encrypt, "O"));
  handler->u_ = KD_TRY(get_bytes(encrypt, "U"));
  handler->p_ = KD_TRY(get_uint32(encrypt, "P"));
  if (handler->r_ != 2 && handler->r_ != 3) {
    return fail(PdfError::encryption_error(fmt::format("Unsupported revision: R={}", handler->r_)));
  }
  if (!document_id.empty()) handler->docid_ = document_id.front();

  // Revision 2 uses 5 bytes whatever /Length says.
  std::int64_t key_length = 5;
  if (handler->r_ == 3) {
    // Integer division drops spare bits: 128 gives 16 bytes, 45 gives 5, and 7 gives 0, which is
    // refused. The check must precede the cast to size_t, where a negative length would turn huge.
    key_length = handler->length_ / 8;
    if (key_length < 1) return fail(PdfError::encryption_error("RC4 key must be 1-256 bytes"));
  }
  // The views point into the handler's own strings, which must stay unchanged until both password
  // tests are done.
  const Rc4KeyParams params{.r = handler->r_,
                            .key_length = static_cast<std::size_t>(key_length),
                            .o = handler->o_,
                            .u = handler->u_,
                            .p = handler->p_,
                            .docid = handler->docid_};
  auto key = authenticate_user_password(params, bytes_of(password));
  if (!key) key = authenticate_owner_password(params, bytes_of(password));
  if (!key) return fail(PdfError::encryption_error("Incorrect password"));
  handler->key_ = std::move(*key);
  return handler;
}

std::vector<std::uint8_t> PDFStandardSecurityHandlerV2::decrypt(std::uint32_t objid,
                                                                std::uint16_t genno,
                                                                std::span<const std::uint8_t> data,
                                                                const Dict* /*attrs*/) const {
  return decrypt_rc4(key_, objid, genno, data);
}

}  // namespace kordune
