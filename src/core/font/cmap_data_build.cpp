// Building CMaps and unicode maps from parsed CMap data files.
#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "core/font/cmap_data_file.h"
#include "core/font/cmap_db.h"

namespace kordune {
namespace {

using Kind = CMapDataValue::Kind;

CMapDataError content_error(std::string message) {
  return CMapDataError{CMapDataError::Kind::Content, std::move(message)};
}

// An unsigned decimal key: ASCII digits after one optional "+", nothing else, within T.
template <class T>
std::optional<T> unsigned_key(std::string_view text) {
  // from_chars takes no "+", so one is removed first; a second one, as in "++5", then fails to
  // parse.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // Checking ptr refuses trailing characters, as in "12a"; ec reports a value too large for T,
  // such as "70000" for 16 bits.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Adds the code tree below `prefix` to the map; the first failure ends the walk.
std::optional<CMapDataError> add_code_tree(const CMapDataValue& tree, std::string& prefix,
                                           CMap& cmap) {
  // The kind is tested before members is dereferenced. Each level of the tree adds one byte to the
  // code, so {"129": {"64": 633}} maps the two-byte code 81 40 to CID 633. On an error, prefix and
  // cmap keep what was added so far, and the caller has to drop them.
  if (tree.kind != Kind::Object) return content_error("CODE2CID must be an object");
  for (const auto& [key, value] : *tree.members) {
    const std::optional<std::uint16_t> number = unsigned_key<std::uint16_t>(key);
    if (!number) return content_error(fmt::format("CODE2CID key is not int: {}", key));
    // Keys are parsed as 16 bits, so 256 to 65535 are reported as out of range here, while larger
    // ones already failed as not int.
    if (*number > 255) {
      return content_error(fmt::format("CODE2CID key out of range: {}", key));
    }
    prefix.push_back(static_cast<char>(*number));
    switch (value.kind) {
      case Kind::Cid:
        cmap.add_code2cid(prefix, value.cid);
        break;
      case Kind::LargeCid:
        return content_error("CODE2CID cid out of range");
      case Kind::Object:
        if (std::optional<CMapDataError> error = add_code_tree(value, prefix, cmap)) return error;
        break;
      default:
        return content_error("CODE2CID values must be objects or integers");
    }
    // Removes this key's byte again, so that the next sibling starts from the same prefix.
    prefix.pop_back();
  }
  return std::nullopt;
}

// One bad key or value fails the whole table; no partial result is returned.
CMapDataResult<std::map<std::uint32_t, std::string>> read_cid2unichr(const CMapDataValue& table) {
  if (table.kind != Kind::Object) {
    return std::unexpected(content_error("CID2UNICHR must be an object"));
  }
  std::map<std::uint32_t, std::string> out;
  for (const auto& [key, value] : *table.members) {
    const std::optional<std::uint32_t> cid = unsigned_key<std::uint32_t>(key);
    if (!cid) {
      return std::unexpected(content_error(fmt::format("CID2UNICHR key is not int: {}", key)));
    }
    if (value.kind != Kind::String) {
      return std::unexpected(content_error("CID2UNICHR values must be strings"));
    }
    out.insert_or_assign(*cid, value.text);  // "01" sorts before "1": the later key wins
  }
  return out;
}

}  // namespace

// The result points into this value's members and is valid only as long as they are. A value that
// is not an object answers as if the key were missing, so callers can search a document without
// checking its kind first.
const CMapDataValue* CMapDataValue::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  auto it = members->find(key);
  return it == members->end() ? nullptr : &it->second;
}

CMapDataResult<CMap> cmap_from_data(std::string_view name, const CMapDataValue& document) {
  const CMapDataValue* code2cid = document.find("CODE2CID");
  if (!code2cid) {
    return std::unexpected(content_error("CODE2CID missing from CMap data"));
  }
  const CMapDataValue* is_vertical = document.find("IS_VERTICAL");
  // A boolean IS_VERTICAL decides, even when it is false; if it is absent or of another kind, the
  // map's name does.
  const bool vertical = is_vertical && is_vertical->kind == Kind::Bool ? is_vertical->flag
                                                                       : CMapDB::is_vertical(name);
  CMap cmap;
  cmap.set_attr("CMapName", std::string(name));
  // The WMode attribute and the flag are set together so that they agree; a horizontal map gets no
  // WMode at all.
  if (vertical) {
    cmap.set_attr("WMode", "1");
    cmap.set_vertical(true);
  }
  std::string prefix;
  if (std::optional<CMapDataError> error = add_code_tree(*code2cid, prefix, cmap)) {
    return std::unexpected(std::move(*error));
  }
  return cmap;
}

CMapDataResult<UnicodeMapData> unicode_map_from_data(std::string_view name, bool vertical,
                                                     const CMapDataValue& document) {
  // Only the table for the requested direction is read. If it is missing that is an error, with no
  // fallback to the other one.
  const std::string_view table_key = vertical ? "CID2UNICHR_V" : "CID2UNICHR_H";
  const CMapDataValue* table = document.find(table_key);
  if (!table) {
    return std::unexpected(content_error(fmt::format("{} missing from Unicode map", table_key)));
  }
  CMapDataResult<std::map<std::uint32_t, std::string>> entries = read_cid2unichr(*table);
  if (!entries) return std::unexpected(std::move(entries.error()));

  UnicodeMapData out;
  out.map.set_attr("CMapName", std::string(name));
  if (vertical) {
    out.map.set_attr("WMode", "1");
    out.map.set_vertical(true);
  }
  out.cid2unichr.reserve(entries->size());
  for (auto& [cid, text] : *entries) {
    // The map gets the text before the next line moves it away, so these two steps cannot be
    // swapped. The CIDs come from a std::map and are unique, so emplace() never meets an existing
    // key.
    out.map.add_cid2unichr(cid, text);
    out.cid2unichr.emplace(cid, std::move(text));
  }
  return out;
}

}  // namespace kordune
