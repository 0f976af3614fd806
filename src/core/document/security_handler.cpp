#include "core/document/security_handler.h"

#include <fmt/format.h>

namespace kordune {

Result<std::unique_ptr<PDFSecurityHandler>> create_security_handler(
    const Dict& encrypt, std::span<const std::string> /*document_id*/,
    std::string_view /*password*/) {
  if (encrypt.empty()) return std::unique_ptr<PDFSecurityHandler>();
  std::int64_t v = 0;
  if (const PDFObject* o = encrypt.get("V"); o && o->int_if()) v = *o->int_if();
  const PDFObject* r = encrypt.get("R");
  if (!r) return fail(PdfError::encryption_error("Missing R in /Encrypt"));
  if (!r->int_if()) return fail(PdfError::type_error("int", r->type_name()));
  // The standard handlers are not wired in yet: every dictionary is refused.
  return fail(PdfError::encryption_error(
      fmt::format("Unsupported encryption: V={}, R={}", v, *r->int_if())));
}

}  // namespace kordune
