// FontTable: the fonts of the resources in force, by resource name. The fonts of one Font
// dictionary are loaded once per document and shared by every page and form that uses that
// dictionary (font_loading.h), so a table is a shared, read-only value.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/utils/built_once.h"

namespace kordune {

class PDFCIDFont;

// Font resource name to the font, shared with text states that select it.
using FontMap = std::unordered_map<std::string, std::shared_ptr<const PDFCIDFont>>;

// The fonts made from one Font dictionary, and the bytes of the ToUnicode and TrueType streams
// decoded to make them (counted in full for fonts shared with other dictionaries too).
struct LoadedFonts {
  FontMap fonts;
  std::size_t decoded_bytes = 0;
};

class FontTable {
 public:
  // No fonts.
  FontTable() = default;
  explicit FontTable(std::shared_ptr<const LoadedFonts> loaded) : loaded_(std::move(loaded)) {}

  const FontMap& map() const { return loaded_ ? loaded_->fonts : empty_map(); }
  operator const FontMap&() const { return map(); }  // NOLINT: reads as the map it shares
  std::size_t decoded_bytes() const { return loaded_ ? loaded_->decoded_bytes : 0; }

  std::size_t size() const { return map().size(); }
  bool empty() const { return map().empty(); }
  FontMap::const_iterator find(const std::string& name) const { return map().find(name); }
  FontMap::const_iterator begin() const { return map().begin(); }
  FontMap::const_iterator end() const { return map().end(); }
  const FontMap::mapped_type& at(const std::string& name) const { return map().at(name); }

 private:
  static const FontMap& empty_map() {
    static constinit BuiltOnce<const FontMap> empty("empty font table");
    return empty.get([] { return new FontMap(); });
  }

  std::shared_ptr<const LoadedFonts> loaded_;
};

}  // namespace kordune
