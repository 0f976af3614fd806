// PDFSecurityHandler: decrypts the strings and streams of an encrypted document. Built once
// while the document opens, then shared read-only by every thread that resolves objects.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/object.h"
#include "core/result.h"

namespace kordune {

class PDFSecurityHandler {
 public:
  virtual ~PDFSecurityHandler() = default;

  // The handler's own rule; `attrs` is the stream dictionary for streams, nullptr for strings.
  // Never fails: undecryptable data gives what the rule yields (possibly empty).
  virtual std::vector<std::uint8_t> decrypt(std::uint32_t objid, std::uint16_t genno,
                                            std::span<const std::uint8_t> data,
                                            const Dict* attrs) const = 0;

  std::vector<std::uint8_t> decrypt_string(std::uint32_t objid, std::uint16_t genno,
                                           std::span<const std::uint8_t> data) const {
    return decrypt(objid, genno, data, nullptr);
  }
  std::vector<std::uint8_t> decrypt_stream(std::uint32_t objid, std::uint16_t genno,
                                           std::span<const std::uint8_t> data,
                                           const Dict& attrs) const {
    return decrypt(objid, genno, data, &attrs);
  }
};

// Builds and authenticates the standard security handler from the resolved /Encrypt
// dictionary, the string elements of the trailer's /ID array and the caller's password.
// An empty dictionary gives nullptr (the document is read as unencrypted).
Result<std::unique_ptr<PDFSecurityHandler>> create_security_handler(
    const Dict& encrypt, std::span<const std::string> document_id, std::string_view password);

}  // namespace kordune
