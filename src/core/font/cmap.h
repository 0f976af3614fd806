// Code-to-CID maps. CMap cuts shown bytes into codes of one to four bytes and maps each to a
// CID through explicit codes and ranges; IdentityCMap reads two-byte codes that are their own
// CIDs; IdentityCMapByte reads one-byte codes. DynCMap is whichever of the three a font holds.
#pragma once

#include <array>
#include <bitset>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace kordune {

// Codes from `start` to `end` (same length as start, compared byte by byte) map to
// consecutive CIDs from cid_start.
struct CidRange {
  std::string start;
  std::string end;
  std::uint32_t cid_start = 0;
  friend bool operator==(const CidRange&, const CidRange&) = default;
};

// A code space range of an embedded CMap: codes of low's length whose every byte lies between
// the bytes of low and high at that place.
struct CodespaceRange {
  std::string low;
  std::string high;
  friend bool operator==(const CodespaceRange&, const CodespaceRange&) = default;
};

class CMap;

// The CIDs a CMap yields for some bytes, one per call of next(). Borrows the map and the bytes.
class CMapDecoder {
 public:
  CMapDecoder(const CMap& cmap, std::span<const std::uint8_t> data) : cmap_(&cmap), data_(data) {}
  std::optional<std::uint32_t> next();

 private:
  const CMap* cmap_;
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

class CMap {
 public:
  using Attrs = std::map<std::string, std::string>;

  CMap() = default;

  void set_vertical(bool vertical) { vertical_ = vertical; }
  bool is_vertical() const { return vertical_; }
  void set_attr(std::string key, std::string value) { attrs_[std::move(key)] = std::move(value); }
  const Attrs& attrs() const { return attrs_; }
  // The "CMapName" attribute.
  std::optional<std::string> name() const;

  // Maps the code to the CID, replacing an earlier CID for the same code.
  void add_code2cid(std::string_view code, std::uint32_t cid);
  // Appends a range as given (not validated).
  void add_cid_range(std::string start, std::string end, std::uint32_t cid_start);
  void add_codespace_range(std::string low, std::string high);

  const std::vector<CidRange>& range_entries() const { return ranges_; }
  // True when some code maps to a CID (code space ranges alone map nothing).
  bool has_mappings() const {
    return code1_present_.any() || !code2_to_cid_.empty() || !code_to_cid_.empty() ||
           !ranges_.empty();
  }
  const std::vector<CodespaceRange>& codespace_ranges() const { return codespace_; }
  // Every explicit code with its CID: the one-byte codes, then the two-byte codes, then the rest.
  std::vector<std::pair<std::string, std::uint32_t>> explicit_mappings() const;

  CMapDecoder decode(std::span<const std::uint8_t> data) const { return CMapDecoder(*this, data); }
  // The CID of a code of one to four bytes, when the map holds one.
  std::optional<std::uint32_t> lookup(std::span<const std::uint8_t> code) const;
  // The length of the code space range that holds the code at the front of `data`, or 0.
  std::size_t codespace_length(std::span<const std::uint8_t> data) const;

  friend bool operator==(const CMap&, const CMap&) = default;

 private:
  Attrs attrs_;
  bool vertical_ = false;
  std::array<std::uint32_t, 256> code1_to_cid_{};
  std::bitset<256> code1_present_;
  std::unordered_map<std::uint16_t, std::uint32_t> code2_to_cid_;
  std::unordered_map<std::string, std::uint32_t> code_to_cid_;
  std::vector<CidRange> ranges_;
  std::vector<CodespaceRange> codespace_;
};

class IdentityCMap {
 public:
  explicit IdentityCMap(bool vertical = false) : vertical_(vertical) {}
  bool is_vertical() const { return vertical_; }
  // Each two bytes read big-endian are one CID; an odd last byte is dropped.
  std::vector<std::uint32_t> decode(std::span<const std::uint8_t> data) const;
  friend bool operator==(const IdentityCMap&, const IdentityCMap&) = default;

 private:
  bool vertical_ = false;
};

class IdentityCMapByte {
 public:
  explicit IdentityCMapByte(bool vertical = false) : vertical_(vertical) {}
  bool is_vertical() const { return vertical_; }
  // Each byte is one CID.
  std::vector<std::uint32_t> decode(std::span<const std::uint8_t> data) const;
  friend bool operator==(const IdentityCMapByte&, const IdentityCMapByte&) = default;

 private:
  bool vertical_ = false;
};

// What the three code-to-CID maps offer.
template <class M>
concept CMapBase = requires(const M& m, std::span<const std::uint8_t> data) {
  m.decode(data);
  { m.is_vertical() } -> std::same_as<bool>;
};

using DynCMap = std::variant<CMap, IdentityCMap, IdentityCMapByte>;

// Every CID the map yields for the bytes, in order.
std::vector<std::uint32_t> decode_all(const DynCMap& cmap, std::span<const std::uint8_t> data);
bool is_vertical(const DynCMap& cmap);

}  // namespace kordune
