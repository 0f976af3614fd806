/*
 * Translates two descriptions of a simple font's encoding into calls of EncodingDB::get_encoding,
 * which does the actual mapping. build_cid2unicode starts from a font dictionary and uses
 * parse_differences for the array, while build_font_encoding starts from a list of differences
 * already extracted. Both keep the order of codes and names, because a name's code depends on the
 * entries before it.
 */
#include "core/font/font_encoding.h"

namespace kordune {

std::vector<DiffEntry> parse_differences(const PDFObject::Array& items) {
  std::vector<DiffEntry> out;
  out.reserve(items.size());
  for (const PDFObject& item : items) {
    if (const std::int64_t* code = item.int_if()) {
      if (*code >= 0 && *code <= 255)
        out.push_back(DiffEntry::code(static_cast<std::uint8_t>(*code)));
    } else if (const std::string* name = item.name_if()) {
      out.push_back(DiffEntry::name(*name));
    }
  }
  return out;
}

std::optional<Cid2Unicode> build_cid2unicode(const Dict& spec) {
  const PDFObject* encoding = spec.get("Encoding");
  if (encoding == nullptr) return EncodingDB::get_encoding("StandardEncoding");
  if (const std::string* name = encoding->name_if()) return EncodingDB::get_encoding(*name);
  const Dict* dict = encoding->dict_if();
  if (dict == nullptr) return std::nullopt;
  std::string_view base = "StandardEncoding";
  // The view refers to the name held by the dictionary, so it stays valid through the calls below.
  // A BaseEncoding that is not a name keeps the default.
  if (const PDFObject* value = dict->get("BaseEncoding"); value && value->name_if()) {
    base = *value->name_if();
  }
  const PDFObject* differences = dict->get("Differences");
  if (differences == nullptr || differences->array_if() == nullptr) {
    return EncodingDB::get_encoding(base);
  }
  return EncodingDB::get_encoding(base, parse_differences(*differences->array_if()));
}

FontEncodingMap build_font_encoding(std::string_view base_encoding,
                                    const std::vector<EncodingDifference>* differences) {
  if (differences == nullptr) return EncodingDB::get_encoding(base_encoding);
  std::vector<DiffEntry> entries;
  entries.reserve(differences->size());
  for (const EncodingDifference& d : *differences) {
    entries.push_back(d.is_code ? DiffEntry::code(d.code) : DiffEntry::name(d.name));
  }
  return EncodingDB::get_encoding(base_encoding, entries);
}

}  // namespace kordune
