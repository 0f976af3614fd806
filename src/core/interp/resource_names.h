// Resource names as content streams spell them. The content tokeniser reads a name as text: name
// bytes that are not UTF-8 have each invalid sequence replaced by U+FFFD. The keys of resource
// dictionaries come from the object parser and keep their bytes, so "/F#FF Do" must still find
// the XObject the resources list as /F#FF: a content name that matches no key as it stands, and
// holds U+FFFD, is taken for the first key (in the dictionary's order) that reads as the name
// once its invalid sequences are replaced.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/model/dict.h"

namespace kordune {

class PDFDocument;

// The keys of the resource dictionaries in force that are not UTF-8, by the text they read as.
// Each category is read once, on its first question, so lookups stay cheap however often a
// content stream asks; whoever puts other resources in force starts a fresh index.
class ResourceNameIndex {
 public:
  // The key of the `category` dictionary ("Font", "XObject", "ColorSpace", "Properties") of
  // `resources` that the content name `name` stands for when no key equals it; none when `name`
  // holds no U+FFFD or no key reads as it. `doc` (may be null) resolves a referenced dictionary.
  std::optional<std::string> key_for(std::string_view category, std::string_view name,
                                     const Dict& resources, const PDFDocument* doc);

 private:
  using Aliases = std::unordered_map<std::string, std::string>;
  std::unordered_map<std::string, Aliases> categories_;
};

}  // namespace kordune
