/*
 * Picks the handler class from the /V and /R pair and passes the same three arguments to its
 * create function, which reads the remaining entries and tests the password. A failure there is
 * returned unchanged.
 */
#include "core/document/security_handler.h"

#include <fmt/format.h>

#include "core/document/standard_security_handler.h"
#include "core/document/standard_security_handler_dict.h"

namespace kordune {

Result<std::unique_ptr<PDFSecurityHandler>> create_security_handler(
    const Dict& encrypt, std::span<const std::string> document_id, std::string_view password) {
  if (encrypt.empty()) return std::unique_ptr<PDFSecurityHandler>();
  // /Filter and /SubFilter are not examined: any dictionary is the standard handler's.
  const std::int64_t v = encrypt_dict::get_int_default(encrypt, "V", 0);
  // A missing /R is an error at once, while a missing /V becomes 0, which matches no pair below
  // and ends in the unsupported error. Mixed pairs such as V=1 with R=3 end there too.
  const std::int64_t r = KD_TRY(encrypt_dict::get_int(encrypt, "R"));
  if ((v == 1 && r == 2) || (v == 2 && r == 3)) {
    return std::unique_ptr<PDFSecurityHandler>(
        KD_TRY(PDFStandardSecurityHandlerV2::create(encrypt, document_id, password)));
  }
  if (v == 4 && r == 4) {
    return std::unique_ptr<PDFSecurityHandler>(
        KD_TRY(PDFStandardSecurityHandlerV4::create(encrypt, document_id, password)));
  }
  if (v == 5 && (r == 5 || r == 6)) {
    return std::unique_ptr<PDFSecurityHandler>(
        KD_TRY(PDFStandardSecurityHandlerV5::create(encrypt, document_id, password)));
  }
  return fail(PdfError::encryption_error(fmt::format("Unsupported encryption: V={}, R={}", v, r)));
}

}  // namespace kordune
