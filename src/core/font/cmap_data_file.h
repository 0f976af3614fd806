// CMap data files: predefined CMaps (code to CID) and their to-unicode companions (CID to text),
// stored as gzip-compressed JSON documents "{name}.json.gz" and "to-unicode-{name}.json.gz" in
// a short list of directories. The Python CMapDB reads them on demand, afresh on every lookup;
// the engine's own font loading never does.
//
// CMap file:       {"CODE2CID": {"65": 1, "129": {"64": 633}}, "IS_VERTICAL": false}
// to-unicode file: {"CID2UNICHR_H": {"1": "A"}, "CID2UNICHR_V": {...}}
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/font/cmap.h"
#include "core/font/unicode_map.h"

namespace kordune {

// A hostile file cannot exhaust memory or the stack: the decompressed text is capped, and so is
// the nesting (a code tree is at most four levels deep, since codes are at most four bytes).
inline constexpr std::size_t kMaxCMapDataBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxCMapDataDepth = 16;
inline constexpr std::size_t kMaxCode2CidDepth = 4;
// Compressed bytes read from the file at a time.
inline constexpr std::size_t kCMapDataReadBuffer = 32 * 1024;

struct CMapDataError {
  enum class Kind : std::uint8_t {
    NotFound,  // no directory holds the file: "CMap not found: {name}"
    Open,      // "failed to open {path}: {system text}"
    Parse,     // bad gzip data, read error, bad JSON, a bound passed: "failed to parse {path}: {}"
    Content,   // the document lacks or misuses a member, e.g. "CODE2CID must be an object"
  };
  Kind kind = Kind::Content;
  std::string message;  // the whole text
};

template <class T>
using CMapDataResult = std::expected<T, CMapDataError>;

// A JSON value of a data file, reduced to what the builders read. Objects keep their members in
// ascending byte order of the key text, a repeated key keeping its last value. Members of the
// top-level object other than the four the builders read are parsed and dropped.
struct CMapDataValue {
  enum class Kind : std::uint8_t {
    Object,
    Cid,       // a non-negative integer, written without fraction or exponent, up to 2^32-1
    LargeCid,  // the same above 2^32-1
    String,
    Bool,
    Other,  // null, an array, a negative number, a number with a fraction or an exponent
  };
  using Members = std::map<std::string, CMapDataValue, std::less<>>;

  Kind kind = Kind::Other;
  bool flag = false;       // Bool
  std::uint32_t cid = 0;   // Cid
  std::string text;        // String
  std::unique_ptr<Members> members;  // Object

  // The member under `key`, or nullptr (also when this is not an object).
  const CMapDataValue* find(std::string_view key) const;
};

// Reads one gzip member of at most `max_bytes` decompressed bytes from `gzip_data` and parses it
// as one JSON document (only whitespace may follow). `label` names the input in messages.
CMapDataResult<CMapDataValue> parse_cmap_data(std::span<const std::uint8_t> gzip_data,
                                              std::string_view label,
                                              std::size_t max_bytes = kMaxCMapDataBytes);

// The same, streaming the file at `path` through the decoder. Only a regular file is opened, and
// without blocking: anything else fails as the open does ("not a regular file").
CMapDataResult<CMapDataValue> read_cmap_data_file(const std::filesystem::path& path);

// The canonical path of `file_name` in the first directory of `dirs` that holds it as a regular
// file whose canonical path lies inside the directory's canonical path, compared component by
// component ("../x", absolute names and links leading out are refused), or none. A candidate of
// another kind (a FIFO, a device, a directory) counts as absent: the search goes on.
std::optional<std::filesystem::path> find_cmap_data_file(
    std::span<const std::filesystem::path> dirs, std::string_view file_name);

// A CMap from a parsed CMap file of the given name: attribute "CMapName" = name, and when
// vertical (IS_VERTICAL when it is a boolean, else the name ends with "V") "WMode" = "1".
CMapDataResult<CMap> cmap_from_data(std::string_view name, const CMapDataValue& document);

// A unicode map together with the CID-to-text entries it was filled with.
struct UnicodeMapData {
  UnicodeMap map;
  std::unordered_map<std::uint32_t, std::string> cid2unichr;
};

// The unicode map of the requested direction from a parsed to-unicode file; `name` is the CMap
// name (without "to-unicode-").
CMapDataResult<UnicodeMapData> unicode_map_from_data(std::string_view name, bool vertical,
                                                     const CMapDataValue& document);

// Whole lookups: search `dirs` as find_cmap_data_file does, read, build. A CMap loads from
// "{name}.json.gz", its unicode map from "to-unicode-{name}.json.gz". Nothing blocks on a file
// that is not a regular one, also when it takes a regular file's place during the search.
CMapDataResult<CMap> load_cmap_data(std::span<const std::filesystem::path> dirs,
                                    std::string_view name);
CMapDataResult<UnicodeMapData> load_unicode_map_data(std::span<const std::filesystem::path> dirs,
                                                     std::string_view name, bool vertical);

}  // namespace kordune
