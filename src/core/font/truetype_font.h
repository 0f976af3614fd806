// TrueType cmap reading: for fonts whose CIDs are glyph indices, the embedded TrueType program's
// "cmap" table (character code to glyph) is inverted into a UnicodeMap from glyph to text.
// Only the table directory and the "cmap" table are read; nothing is copied from the font.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <version>

#include "core/font/detail/byte_reader.h"
#include "core/font/truetype_cmap.h"
#include "core/font/unicode_map.h"

#if defined(__cpp_lib_expected) && __cpp_lib_expected >= 202202L
#include <expected>
#else
#include "core/detail/expected_fallback.h"
#endif

namespace kordune {

// The reader's own errors; they carry no display text, since the one caller discards them.
struct TrueTypeFontError {
  enum class Kind : std::uint8_t {
    CMapNotFound,   // no "cmap" table, or no usable mapping in it
    IoError,        // a read ran past the end of the data
    InvalidFormat,  // malformed content (not produced: truncation is IoError)
  };
  Kind kind = Kind::IoError;
  std::string text;

  static TrueTypeFontError cmap_not_found() { return {Kind::CMapNotFound, {}}; }
  static TrueTypeFontError io_error() { return {Kind::IoError, "unexpected end of data"}; }
  friend bool operator==(const TrueTypeFontError&, const TrueTypeFontError&) = default;
};

#if defined(__cpp_lib_expected) && __cpp_lib_expected >= 202202L
template <class T>
using TrueTypeResult = std::expected<T, TrueTypeFontError>;
inline std::unexpected<TrueTypeFontError> ttf_fail(TrueTypeFontError e) {
  return std::unexpected<TrueTypeFontError>(std::move(e));
}
#else
template <class T>
using TrueTypeResult = detail::Expected<T, TrueTypeFontError>;
inline detail::Unexpected<TrueTypeFontError> ttf_fail(TrueTypeFontError e) {
  return detail::Unexpected<TrueTypeFontError>(std::move(e));
}
#endif

class TrueTypeFont {
 public:
  struct TableEntry {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };

  // Reads the offset table and as many table records as the data holds. Fails (IoError) only
  // when the 12-byte offset table itself is cut short. `data` must outlive the font.
  static TrueTypeResult<TrueTypeFont> open(std::span<const std::uint8_t> data);

  // Reads the "cmap" table and merges its Unicode subtables into one code-to-glyph table;
  // CMapNotFound when that table is empty.
  TrueTypeResult<Char2Gid> read_char2gid();
  // read_char2gid, inverted: glyph to the text of a code that maps to it. Codes that are not
  // Unicode scalar values (surrogates) take no part, so the map may be empty.
  TrueTypeResult<UnicodeMap> create_unicode_map();

  // Tag (four bytes, big-endian) to the table's place, as the directory gives it.
  const std::unordered_map<std::uint32_t, TableEntry>& tables() const { return tables_; }

 private:
  explicit TrueTypeFont(std::span<const std::uint8_t> data) : reader_(data) {}

  font_detail::ByteReader reader_;
  std::unordered_map<std::uint32_t, TableEntry> tables_;
};

// The glyph-to-text map of a TrueType font program.
TrueTypeResult<UnicodeMap> create_unicode_map_from_ttf(std::span<const std::uint8_t> data);

}  // namespace kordune
