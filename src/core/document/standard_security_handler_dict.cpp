/*
 * Reads /Encrypt entries in two styles: the required getters return an error for a missing or
 * mistyped value, and the optional ones fall back silently. The crypt-filter functions build on
 * the optional getters, turning the names in /StrF and /StmF into methods by way of /CF.
 */
#include "core/document/standard_security_handler_dict.h"

#include <fmt/format.h>

namespace kordune::encrypt_dict {
namespace {

PdfError missing(std::string_view key) {
  return PdfError::encryption_error(fmt::format("Missing {} in /Encrypt", key));
}

}  // namespace

Result<std::int64_t> get_int(const Dict& dict, std::string_view key) {
  const PDFObject* value = dict.get(key);
  if (!value) return fail(missing(key));
  if (const std::int64_t* i = value->int_if()) return *i;
  return fail(PdfError::type_error("int", value->type_name()));
}

Result<std::uint32_t> get_uint32(const Dict& dict, std::string_view key) {
  const std::int64_t value = KD_TRY(get_int(dict, key));
  // Going through uint64_t keeps the low 32 bits whatever the sign: -44 and 4294967252 both give
  // 0xFFFFFFD4.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
}

Result<std::string> get_bytes(const Dict& dict, std::string_view key) {
  const PDFObject* value = dict.get(key);
  if (!value) return fail(missing(key));
  if (const std::string* s = value->string_if()) return *s;
  return fail(PdfError::type_error("string", value->type_name()));
}

std::int64_t get_int_default(const Dict& dict, std::string_view key, std::int64_t fallback) {
  const PDFObject* value = dict.get(key);
  return value && value->int_if() ? *value->int_if() : fallback;
}

bool get_bool_default(const Dict& dict, std::string_view key, bool fallback) {
  const PDFObject* value = dict.get(key);
  return value && value->bool_if() ? *value->bool_if() : fallback;
}

std::string get_name_default(const Dict& dict, std::string_view key, std::string_view fallback) {
  const PDFObject* value = dict.get(key);
  return value && value->name_if() ? *value->name_if() : std::string(fallback);
}

std::optional<Dict> get_dict(const Dict& dict, std::string_view key) {
  const PDFObject* value = dict.get(key);
  if (value && value->dict_if()) return *value->dict_if();
  return std::nullopt;
}

Result<CryptMethod> resolve_crypt_method(std::string_view name, const Dict& cf) {
  // Tested before the lookup, so /CF needs no entry of this name and one that exists is ignored.
  if (name == "Identity") return CryptMethod::Identity;
  const PDFObject* filter = cf.get(name);
  if (!filter || !filter->dict_if()) {
    return fail(PdfError::encryption_error(fmt::format("Crypt filter '{}' not found in CF", name)));
  }
  const PDFObject* cfm = filter->dict_if()->get("CFM");
  // A filter without a usable /CFM name counts as Identity, so its data passes through
  // undecrypted; only a name outside the four known ones is an error.
  if (!cfm || !cfm->name_if()) return CryptMethod::Identity;
  const std::string& method = *cfm->name_if();
  if (method == "V2") return CryptMethod::V2;
  if (method == "AESV2") return CryptMethod::AESV2;
  if (method == "AESV3") return CryptMethod::AESV3;
  if (method == "None") return CryptMethod::Identity;
  return fail(PdfError::encryption_error(fmt::format("Unknown crypt filter method: {}", method)));
}

Result<CryptFilters> read_crypt_filters(const Dict& encrypt) {
  const std::string strf_name = get_name_default(encrypt, "StrF", "Identity");
  const std::string stmf_name = get_name_default(encrypt, "StmF", "Identity");
  // A missing /CF becomes an empty dictionary. That is harmless while both names are Identity; any
  // other name then fails in resolve_crypt_method as not found.
  const Dict cf = get_dict(encrypt, "CF").value_or(Dict());
  CryptFilters filters;
  filters.strf = KD_TRY(resolve_crypt_method(strf_name, cf));
  filters.stmf = KD_TRY(resolve_crypt_method(stmf_name, cf));
  filters.encrypt_metadata = get_bool_default(encrypt, "EncryptMetadata", true);
  return filters;
}

bool is_metadata_stream(const Dict* attrs) {
  // Strings arrive here with a null pointer, so they never count as metadata.
  if (!attrs || attrs->empty()) return false;
  const PDFObject* type = attrs->get("Type");
  return type && type->is_name("Metadata");
}

}  // namespace kordune::encrypt_dict
