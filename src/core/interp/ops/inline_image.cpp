/*
 * Converts a parsed inline image into an image stream and hands out names for such images. Each
 * dictionary entry passes through full_key for its key and value_of for its value, and the image
 * data is moved over untouched. Conversion goes one level deep: scalar_of handles the items of an
 * array or dictionary, so containers nested inside them are not carried over.
 */
#include "core/interp/ops/inline_image.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace kordune::ops {
namespace {

// Applied to keys only; an abbreviated name used as a value, such as a filter's, stays as written.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kAbbreviations = {{
    {"BPC", "BitsPerComponent"},
    {"CS", "ColorSpace"},
    {"DP", "DecodeParms"},
    {"F", "Filter"},
    {"H", "Height"},
    {"IM", "ImageMask"},
    {"W", "Width"},
}};

// The match is exact and case-sensitive; a key already in its full form comes back unchanged.
std::string full_key(const std::string& key) {
  for (const auto& [abbreviation, full] : kAbbreviations) {
    if (key == abbreviation) return std::string(full);
  }
  return key;
}

// Numbers, booleans, names and strings; none for keywords, arrays and dictionaries.
std::optional<PDFObject> scalar_of(const PSToken& token) {
  switch (token.kind()) {
    case PSToken::Kind::Int:
      return PDFObject(*token.int_if());
    case PSToken::Kind::Real:
      return PDFObject(*token.real_if());
    case PSToken::Kind::Bool:
      return PDFObject(*token.bool_if());
    case PSToken::Kind::Literal:
      return PDFObject::name(*token.literal_if());
    case PSToken::Kind::String:
      return PDFObject::string(*token.string_if());
    default:
      return std::nullopt;
  }
}

PDFObject value_of(const PSToken& token) {
  if (const PSToken::Array* items = token.array_if()) {
    PDFObject::Array array;
    array.reserve(items->size());
    for (const PSToken& item : *items) {
      // An unconvertible item is dropped and later ones move down: [1 [2] 3] becomes [1 3]. In a
      // dictionary, below, the key is kept with a null value instead.
      if (auto value = scalar_of(item)) array.push_back(std::move(*value));
    }
    return PDFObject(std::move(array));
  }
  if (const PSToken::Dict* entries = token.dict_if()) {
    Dict dict;
    dict.reserve(entries->size());
    for (const auto& [key, item] : *entries) dict.set(key, scalar_of(item).value_or(PDFObject()));
    return PDFObject(std::move(dict));
  }
  return scalar_of(token).value_or(PDFObject());
}

}  // namespace

PDFStream inline_image_stream(InlineImage image) {
  Dict attrs;
  attrs.reserve(image.dict.size());
  // W and Width are both set under Width when the image gives both, in the order the loop meets
  // them.
  for (const auto& [key, token] : image.dict) attrs.set(full_key(key), value_of(token));
  return PDFStream(std::move(attrs), std::move(image.data));
}

// Uses up a number at each call, so call it once per image and reuse the result: a counter at 0
// gives "inline0" and becomes 1.
std::string next_inline_image_name(InterpreterContext& cx) {
  return fmt::format("inline{}", cx.inline_image_id++);
}

}  // namespace kordune::ops
