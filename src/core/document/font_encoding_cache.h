// The code-to-text maps of simple-font encodings, cached per document by the object number of
// an indirect /Encoding object. The map itself is built by the font layer, which sits above the
// document: it hands in a builder, and the document extracts the base encoding and the
// /Differences list that the builder needs. The document's cache of them is guarded by a
// ForkSafeMutex, held only around lookup and store, so a fork never leaves it locked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kordune {

// Byte code to the text of its glyph. Shared read-only by every font that uses the encoding.
using FontEncodingMap = std::unordered_map<std::uint8_t, std::string>;

// One item of a /Differences array: a code (0 to 255) that sets the current code, or a glyph
// name assigned to the current code.
struct EncodingDifference {
  bool is_code = false;
  std::uint8_t code = 0;
  std::string name;

  friend bool operator==(const EncodingDifference&, const EncodingDifference&) = default;
};

// Builds the map for a base encoding name and an optional differences list (nullptr: none).
using FontEncodingBuilder = std::function<FontEncodingMap(
    std::string_view base_encoding, const std::vector<EncodingDifference>* differences)>;

}  // namespace kordune
