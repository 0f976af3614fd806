// The standard security handler: RC4 with 40- to 128-bit keys (revisions 2 and 3), crypt
// filters with RC4 or AES-128 (revision 4) and AES-256 (revisions 5 and 6). Each handler is
// built and authenticated once from the /Encrypt dictionary, the first /ID string and the
// password, then only decrypts; every call derives its object key afresh.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/security_handler.h"

namespace kordune {

enum class CryptMethod : std::uint8_t { Identity, V2, AESV2, AESV3 };

// Revisions 2 and 3: RC4 for strings and streams alike.
class PDFStandardSecurityHandlerV2 final : public PDFSecurityHandler {
 public:
  static Result<std::unique_ptr<PDFStandardSecurityHandlerV2>> create(
      const Dict& encrypt, std::span<const std::string> document_id, std::string_view password);

  std::vector<std::uint8_t> decrypt(std::uint32_t objid, std::uint16_t genno,
                                    std::span<const std::uint8_t> data,
                                    const Dict* attrs) const override;

  std::span<const std::uint8_t> key() const { return key_; }
  std::int64_t r() const { return r_; }
  std::int64_t length() const { return length_; }
  std::uint32_t p() const { return p_; }

 private:
  PDFStandardSecurityHandlerV2() = default;

  std::vector<std::uint8_t> key_;
  std::int64_t r_ = 0;
  std::int64_t length_ = 0;  // /Length in bits, at most 128
  std::string o_;
  std::string u_;
  std::uint32_t p_ = 0;
  std::string docid_;
};

// Revision 4: crypt filters (Identity, RC4 or AES-128) chosen separately for strings and
// streams, with an optional exemption of metadata streams. The file key has 16 bytes.
class PDFStandardSecurityHandlerV4 final : public PDFSecurityHandler {
 public:
  static Result<std::unique_ptr<PDFStandardSecurityHandlerV4>> create(
      const Dict& encrypt, std::span<const std::string> document_id, std::string_view password);

  std::vector<std::uint8_t> decrypt(std::uint32_t objid, std::uint16_t genno,
                                    std::span<const std::uint8_t> data,
                                    const Dict* attrs) const override;

  std::span<const std::uint8_t> key() const { return key_; }
  CryptMethod strf() const { return strf_; }
  CryptMethod stmf() const { return stmf_; }
  bool encrypt_metadata() const { return encrypt_metadata_; }

 private:
  PDFStandardSecurityHandlerV4() = default;

  std::vector<std::uint8_t> key_;
  std::int64_t r_ = 0;
  std::string o_;
  std::string u_;
  std::uint32_t p_ = 0;
  std::string docid_;
  CryptMethod strf_ = CryptMethod::Identity;
  CryptMethod stmf_ = CryptMethod::Identity;
  bool encrypt_metadata_ = true;
};

// Revisions 5 and 6: AES-256 with the 32-byte file key itself; no document ID is used.
class PDFStandardSecurityHandlerV5 final : public PDFSecurityHandler {
 public:
  static Result<std::unique_ptr<PDFStandardSecurityHandlerV5>> create(
      const Dict& encrypt, std::span<const std::string> document_id, std::string_view password);

  std::vector<std::uint8_t> decrypt(std::uint32_t objid, std::uint16_t genno,
                                    std::span<const std::uint8_t> data,
                                    const Dict* attrs) const override;

  std::span<const std::uint8_t> key() const { return key_; }
  CryptMethod strf() const { return strf_; }
  CryptMethod stmf() const { return stmf_; }
  bool encrypt_metadata() const { return encrypt_metadata_; }

 private:
  PDFStandardSecurityHandlerV5() = default;

  bool authenticate(std::string_view password);
  std::vector<std::uint8_t> password_hash(std::string_view password, std::string_view salt,
                                          std::string_view udata) const;

  std::vector<std::uint8_t> key_;
  std::int64_t r_ = 0;
  std::string oe_;
  std::string ue_;
  std::string o_hash_;
  std::string o_validation_salt_;
  std::string o_key_salt_;
  std::string u_hash_;
  std::string u_validation_salt_;
  std::string u_key_salt_;
  std::string u_;  // the whole /U string as stored
  CryptMethod strf_ = CryptMethod::Identity;
  CryptMethod stmf_ = CryptMethod::Identity;
  bool encrypt_metadata_ = true;
};

}  // namespace kordune
