// Reading the /Encrypt dictionary: typed getters with the handler's error texts and defaults,
// crypt-filter resolution and the metadata-stream exemption. Values are taken as stored: an
// indirect reference counts as a value of the wrong type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/document/standard_security_handler.h"
#include "core/model/object.h"
#include "core/result.h"

namespace kordune::encrypt_dict {

// Int, else TypeError (expected "int"); a missing key gives "Missing {key} in /Encrypt".
Result<std::int64_t> get_int(const Dict& dict, std::string_view key);
// get_int reduced to its low 32 bits (two's complement for negative values).
Result<std::uint32_t> get_uint32(const Dict& dict, std::string_view key);
// String bytes, else TypeError (expected "string"); a missing key as for get_int.
Result<std::string> get_bytes(const Dict& dict, std::string_view key);

// The optional entries: a value of another type counts as missing.
std::int64_t get_int_default(const Dict& dict, std::string_view key, std::int64_t fallback);
bool get_bool_default(const Dict& dict, std::string_view key, bool fallback);
std::string get_name_default(const Dict& dict, std::string_view key, std::string_view fallback);
std::optional<Dict> get_dict(const Dict& dict, std::string_view key);

// The method of the crypt filter named by /StrF or /StmF, looked up in /CF.
Result<CryptMethod> resolve_crypt_method(std::string_view name, const Dict& cf);

// The crypt-filter entries shared by revisions 4 to 6: /StrF, /StmF (through /CF) and
// /EncryptMetadata.
struct CryptFilters {
  CryptMethod strf = CryptMethod::Identity;
  CryptMethod stmf = CryptMethod::Identity;
  bool encrypt_metadata = true;
};
Result<CryptFilters> read_crypt_filters(const Dict& encrypt);

// True for a non-empty stream dictionary whose /Type is /Metadata.
bool is_metadata_stream(const Dict* attrs);

}  // namespace kordune::encrypt_dict
