/*
 * Builds the revision 4 handler in a fixed order: entries, crypt filters, then the password test,
 * whose key derivation depends on the metadata flag. Decryption then picks a method for each call
 * from the kind of data and the filters stored at creation.
 */
#include <fmt/format.h>

#include "core/document/standard_security_handler.h"
#include "core/document/standard_security_handler_dict.h"
#include "core/document/standard_security_handler_keys.h"

namespace kordune {

using namespace encrypt_dict;
using namespace standard_keys;

namespace {

constexpr std::size_t kV4KeyLength = 16;

}  // namespace

Result<std::unique_ptr<PDFStandardSecurityHandlerV4>> PDFStandardSecurityHandlerV4::create(
    const Dict& encrypt, std::span<const std::string> document_id, std::string_view password) {
  std::unique_ptr<PDFStandardSecurityHandlerV4> handler(new PDFStandardSecurityHandlerV4());
  handler->r_ = KD_TRY(get_int(encrypt, "R"));
  if (handler->r_ != 4) {
    return fail(
        PdfError::encryption_error(fmt::format("V4 handler requires R=4, got R={}", handler->r_)));
  }
  handler->o_ = KD_TRY(get_bytes(encrypt, "O"));
  handler->u_ = KD_TRY(get_bytes(encrypt, "U"));
  handler->p_ = KD_TRY(get_uint32(encrypt, "P"));
  // Resolved before the password is tested, so an unknown filter or method fails the creation even
  // when the password is right.
  const CryptFilters filters = KD_TRY(read_crypt_filters(encrypt));
  handler->strf_ = filters.strf;
  handler->stmf_ = filters.stmf;
  handler->encrypt_metadata_ = filters.encrypt_metadata;
  if (!document_id.empty()) handler->docid_ = document_id.front();

  // The flag is inverted here: /EncryptMetadata false adds four 0xFF bytes to the key digest.
  // Without them the right password would yield another key and be rejected.
  const Rc4KeyParams params{.r = handler->r_,
                            .key_length = kV4KeyLength,
                            .o = handler->o_,
                            .u = handler->u_,
                            .p = handler->p_,
                            .docid = handler->docid_,
                            .metadata_in_clear = !handler->encrypt_metadata_};
  // The user test comes first; the owner route runs only when it fails, and both yield the same
  // kind of file key.
  auto key = authenticate_user_password(params, bytes_of(password));
  if (!key) key = authenticate_owner_password(params, bytes_of(password));
  if (!key) return fail(PdfError::encryption_error("Incorrect password"));
  handler->key_ = std::move(*key);
  return handler;
}

std::vector<std::uint8_t> PDFStandardSecurityHandlerV4::decrypt(std::uint32_t objid,
                                                                std::uint16_t genno,
                                                                std::span<const std::uint8_t> data,
                                                                const Dict* attrs) const {
  // Must come before the method is chosen, since a metadata stream would otherwise go through the
  // stream filter and be garbled.
  if (!encrypt_metadata_ && is_metadata_stream(attrs)) return {data.begin(), data.end()};
  // The pointer itself tells streams from strings, so a stream with an empty dictionary still uses
  // the stream method.
  switch (attrs ? stmf_ : strf_) {
    case CryptMethod::V2:
      return decrypt_rc4(key_, objid, genno, data);
    case CryptMethod::AESV2:
      return decrypt_aes128(key_, objid, genno, data);
    case CryptMethod::Identity:
    case CryptMethod::AESV3:  // no AES-256 key in this revision
      break;
  }
  return {data.begin(), data.end()};
}

}  // namespace kordune
