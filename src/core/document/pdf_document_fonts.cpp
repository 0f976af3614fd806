// The per-document cache of font-encoding maps.
#include "core/document/pdf_document.h"

namespace kordune {
namespace {

constexpr std::string_view kDefaultBaseEncoding = "StandardEncoding";
constexpr std::int64_t kMaxCode = 255;

// Order is kept, since a name entry has no code of its own: [65 /A /B] becomes code 65, then A,
// then B, each name with a placeholder 0.
std::vector<EncodingDifference> differences_of(const PDFObject::Array& items) {
  std::vector<EncodingDifference> out;
  out.reserve(items.size());
  for (const PDFObject& item : items) {
    if (const std::int64_t* code = item.int_if()) {
      // The range check comes before the cast, which would otherwise wrap 256 to 0.
      if (*code >= 0 && *code <= kMaxCode) {
        out.push_back({true, static_cast<std::uint8_t>(*code), {}});
      }
    } else if (const std::string* name = item.name_if()) {
      out.push_back({false, 0, *name});
    }
  }
  return out;
}

}  // namespace

// A hit depends on objid alone and ignores the encoding and builder passed, so one objid must
// stand for one encoding.
std::shared_ptr<const FontEncodingMap> PDFDocument::get_or_build_font_encoding(
    std::uint32_t objid, const PDFObject& encoding, const FontEncodingBuilder& builder) const {
  {
    std::lock_guard lock(font_encoding_mutex_);
    auto it = font_encoding_cache_.find(objid);
    if (it != font_encoding_cache_.end()) return it->second;
  }
  std::shared_ptr<const FontEncodingMap> map;
  if (const Dict* dict = encoding.dict_if()) {
    std::string_view base = kDefaultBaseEncoding;
    if (const PDFObject* value = dict->get("BaseEncoding"); value && value->name_if()) {
      base = *value->name_if();
    }
    const PDFObject* diffs = dict->get("Differences");
    if (diffs != nullptr && diffs->array_if() != nullptr) {
      std::vector<EncodingDifference> list = differences_of(*diffs->array_if());
      // The list lives only for this call, so the builder's map must not point into it.
      map = std::make_shared<const FontEncodingMap>(builder(base, &list));
    } else {
      map = std::make_shared<const FontEncodingMap>(builder(base, nullptr));
    }
  } else if (const std::string* name = encoding.name_if()) {
    map = std::make_shared<const FontEncodingMap>(builder(*name, nullptr));
  } else {
    // Nothing is cached here, so a later call with a usable encoding can still build.
    return nullptr;
  }
  // The builder ran unlocked, so two threads may both build; the later store replaces the earlier
  // map, which its holders keep alive.
  std::lock_guard lock(font_encoding_mutex_);
  font_encoding_cache_[objid] = map;
  return map;
}

}  // namespace kordune
