/*
 * Checks a password against the encryption dictionary of a revision 5 or 6 document and decrypts
 * strings and streams with the file key it recovers. The factory splits /O and /U into hash and
 * salts, reads the crypt filters, then authenticates, which fills key_. A caller therefore gets a
 * handler only once the key is in place, and decryption just reads state set by then. Both
 * revisions share this path and differ in how the password is prepared and hashed.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/codec/aes.h"
#include "core/codec/digest.h"
#include "core/document/saslprep.h"
#include "core/document/standard_security_handler.h"
#include "core/document/standard_security_handler_dict.h"
#include "core/document/standard_security_handler_keys.h"

namespace kordune {

using namespace encrypt_dict;
using namespace standard_keys;

namespace {

constexpr std::size_t kHashLength = 32;
constexpr std::size_t kSaltLength = 8;
constexpr std::size_t kOwnerUserLength = 48;  // hash, validation salt, key salt
constexpr std::size_t kWrappedKeyLength = 32;
constexpr std::size_t kMaxPasswordBytes = 127;
constexpr int kMinHashRounds = 64;
constexpr int kHashRepeats = 64;

// A longer value passes, since some writers pad these entries; the caller cuts out the bytes it
// needs.
Result<void> check_length(std::string_view key, const std::string& value, std::size_t minimum) {
  if (value.size() < minimum) {
    return fail(PdfError::encryption_error(
        fmt::format("{} value too short: {} bytes, expected {}", key, value.size(), minimum)));
  }
  return {};
}

// The password bytes that enter the hash: SASLprep for revision 6 (falling back to the plain
// bytes when SASLprep refuses the text), cut to 127 bytes.
std::string normalize_password(std::int64_t r, std::string_view password) {
  std::string prepared(password);
  if (r == 6 && !password.empty()) {
    if (auto mapped = saslprep(password, true)) prepared = std::move(*mapped);
  }
  // The limit counts bytes, not characters, so the cut may fall inside a multi-byte character.
  if (prepared.size() > kMaxPasswordBytes) prepared.resize(kMaxPasswordBytes);
  return prepared;
}

// Needs at least 16 bytes. Because 256 leaves remainder 1 when divided by 3, the byte sum has the
// same remainder as the 16 bytes read as one big-endian number: bytes 1, 2 give 3 % 3 = 0, and
// 0x0102 = 258 is also divisible by 3.
DigestAlgorithm next_digest(std::span<const std::uint8_t> block) {
  unsigned sum = 0;
  for (std::uint8_t b : block.first(16)) sum += b;
  switch (sum % 3) {
    case 0:
      return DigestAlgorithm::Sha256;
    case 1:
      return DigestAlgorithm::Sha384;
    default:
      return DigestAlgorithm::Sha512;
  }
}

// The revision 6 hash: rounds of AES-128 over 64 copies of password + K + udata, each followed
// by a SHA-2 digest chosen from the ciphertext, until the stop rule holds (at most 288 rounds).
std::vector<std::uint8_t> r6_password(std::string_view password, std::string_view salt,
                                      std::string_view udata) {
  std::vector<std::uint8_t> k = sha256({bytes_of(password), bytes_of(salt), bytes_of(udata)});
  std::vector<std::uint8_t> block;
  for (int round = 1;; ++round) {
    block.clear();
    for (int i = 0; i < kHashRepeats; ++i) {
      block.insert(block.end(), password.begin(), password.end());
      block.insert(block.end(), k.begin(), k.end());
      block.insert(block.end(), udata.begin(), udata.end());
    }
    const std::span<const std::uint8_t> kspan(k);
    // The first 16 bytes of K are the key and the next 16 the IV, while all of K, up to 64 bytes
    // after SHA-512, goes into the block.
    auto encrypted = aes_cbc_encrypt(kspan.first(16), kspan.subspan(16, 16), block);
    // K has at least 32 bytes and the block is 64 copies, a multiple of 16.
    if (!encrypted) return {};
    const std::vector<std::uint8_t>& e = *encrypted;
    k = digest(next_digest(e), {e});
    // Round 64 stops on a last byte of 32 or less, round 100 on 68 or less; by round 287 the bound
    // is 255, which every byte meets, so the loop ends.
    if (round >= kMinHashRounds && static_cast<int>(e.back()) <= round - 32) break;
  }
  // The last digest may be 48 or 64 bytes long; the stored hash and the AES-256 key both take 32.
  k.resize(kHashLength);
  return k;
}

}  // namespace

Result<std::unique_ptr<PDFStandardSecurityHandlerV5>> PDFStandardSecurityHandlerV5::create(
    const Dict& encrypt, std::span<const std::string> /*document_id*/, std::string_view password) {
  std::unique_ptr<PDFStandardSecurityHandlerV5> handler(new PDFStandardSecurityHandlerV5());
  handler->r_ = KD_TRY(get_int(encrypt, "R"));
  if (handler->r_ != 5 && handler->r_ != 6) {
    return fail(PdfError::encryption_error(
        fmt::format("V5 handler requires R=5 or R=6, got R={}", handler->r_)));
  }
  // All four entries are read before any length is checked.
  std::string o = KD_TRY(get_bytes(encrypt, "O"));
  std::string u = KD_TRY(get_bytes(encrypt, "U"));
  std::string oe = KD_TRY(get_bytes(encrypt, "OE"));
  std::string ue = KD_TRY(get_bytes(encrypt, "UE"));
  KD_TRY_VOID(check_length("O", o, kOwnerUserLength));
  KD_TRY_VOID(check_length("U", u, kOwnerUserLength));
  KD_TRY_VOID(check_length("OE", oe, kWrappedKeyLength));
  KD_TRY_VOID(check_length("UE", ue, kWrappedKeyLength));

  handler->o_hash_ = o.substr(0, kHashLength);
  // The validation salt is bytes 32 to 39 and the key salt bytes 40 to 47.
  handler->o_validation_salt_ = o.substr(kHashLength, kSaltLength);
  handler->o_key_salt_ = o.substr(kHashLength + kSaltLength, kSaltLength);
  handler->u_hash_ = u.substr(0, kHashLength);
  handler->u_validation_salt_ = u.substr(kHashLength, kSaltLength);
  handler->u_key_salt_ = u.substr(kHashLength + kSaltLength, kSaltLength);
  // Moved only after its pieces are copied out. It is kept whole because the owner hashes take it
  // as input.
  handler->u_ = std::move(u);
  handler->oe_ = oe.substr(0, kWrappedKeyLength);
  handler->ue_ = ue.substr(0, kWrappedKeyLength);

  const CryptFilters filters = KD_TRY(read_crypt_filters(encrypt));
  handler->strf_ = filters.strf;
  handler->stmf_ = filters.stmf;
  handler->encrypt_metadata_ = filters.encrypt_metadata;

  // Must come last: it reads the revision, hashes, salts and wrapped keys set above. A key that
  // fails to unwrap is reported as an incorrect password too.
  if (!handler->authenticate(password)) {
    return fail(PdfError::encryption_error("Incorrect password"));
  }
  return handler;
}

std::vector<std::uint8_t> PDFStandardSecurityHandlerV5::password_hash(
    std::string_view password, std::string_view salt, std::string_view udata) const {
  if (r_ == 5) return sha256({bytes_of(password), bytes_of(salt), bytes_of(udata)});
  return r6_password(password, salt, udata);
}

bool PDFStandardSecurityHandlerV5::authenticate(std::string_view password) {
  const std::string prepared = normalize_password(r_, password);
  const std::array<std::uint8_t, 16> zero_iv{};
  // Hashing with the key salt, not the validation salt, gives the AES key that unwraps the file
  // key. key_ changes only when decryption succeeds.
  auto unwrap = [&](std::string_view key_salt, std::string_view udata, std::string_view wrapped) {
    const std::vector<std::uint8_t> intermediate = password_hash(prepared, key_salt, udata);
    auto key = aes_cbc_decrypt(intermediate, zero_iv, bytes_of(wrapped));
    if (key) key_ = std::move(*key);
    return key.has_value();
  };
  auto matches = [](const std::vector<std::uint8_t>& hash, std::string_view expected) {
    // Lengths are compared too, so the empty result of a failed revision 6 hash never matches the
    // 32 stored bytes.
    return std::ranges::equal(hash, bytes_of(expected));
  };
  // The owner hashes cover the 48 bytes of /U that the standard defines; some writers pad /U
  // beyond that, and the padding must not lock the owner out.
  const std::string_view udata = std::string_view(u_).substr(0, kOwnerUserLength);
  // The owner entry is tried first, so a password that fits both entries takes the file key from
  // /OE.
  if (matches(password_hash(prepared, o_validation_salt_, udata), o_hash_)) {
    return unwrap(o_key_salt_, udata, oe_);
  }
  // The user hashes take no extra data, as /U cannot be an input to its own hash.
  if (matches(password_hash(prepared, u_validation_salt_, {}), u_hash_)) {
    return unwrap(u_key_salt_, {}, ue_);
  }
  return false;
}

// The object and generation numbers go unused because one file key serves every object, with no
// key derived per object.
std::vector<std::uint8_t> PDFStandardSecurityHandlerV5::decrypt(std::uint32_t /*objid*/,
                                                                std::uint16_t /*genno*/,
                                                                std::span<const std::uint8_t> data,
                                                                const Dict* attrs) const {
  if (!encrypt_metadata_ && is_metadata_stream(attrs)) return {data.begin(), data.end()};
  // A null attrs selects the string filter, otherwise the stream filter applies. Under a method
  // other than AESV3 the bytes come back as an unchanged copy.
  if ((attrs ? stmf_ : strf_) != CryptMethod::AESV3) return {data.begin(), data.end()};
  return decrypt_aes_payload(key_, data);
}

}  // namespace kordune
