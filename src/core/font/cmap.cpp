/*
 * Cuts shown bytes into codes and maps them to CIDs. decode_all() picks the reading that fits the
 * map in the variant; for a CMap, CMapDecoder asks lookup() for a mapped code at the current
 * position, then codespace_length() for the length of an unmapped one. Explicit codes are stored
 * by length and win over ranges, which are searched in the order they were added.
 */
#include "core/font/cmap.h"

#include <algorithm>

namespace kordune {
namespace {

// The cast keeps a byte of 0x80 or more from being sign-extended over the bits above it where char
// is signed. Beyond four bytes, the leading ones are shifted out.
std::uint32_t big_endian_value(std::string_view bytes) {
  std::uint32_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<std::string> CMap::name() const {
  auto it = attrs_.find("CMapName");
  if (it == attrs_.end()) return std::nullopt;
  return it->second;
}

void CMap::add_code2cid(std::string_view code, std::uint32_t cid) {
  if (code.size() == 1) {
    auto byte = static_cast<unsigned char>(code[0]);
    code1_to_cid_[byte] = cid;
    // The bit tells a code mapped to CID 0 from one that was never added, as both hold 0 in the
    // array.
    code1_present_.set(byte);
  } else if (code.size() == 2) {
    code2_to_cid_[static_cast<std::uint16_t>(big_endian_value(code))] = cid;
  } else {
    code_to_cid_[std::string(code)] = cid;
  }
}

void CMap::add_cid_range(std::string start, std::string end, std::uint32_t cid_start) {
  ranges_.push_back(CidRange{std::move(start), std::move(end), cid_start});
}

void CMap::add_codespace_range(std::string low, std::string high) {
  codespace_.push_back(CodespaceRange{std::move(low), std::move(high)});
}

// Ranges are not expanded here. One-byte codes come out in ascending order, the longer ones in the
// unspecified order of their hash maps.
std::vector<std::pair<std::string, std::uint32_t>> CMap::explicit_mappings() const {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  out.reserve(code1_present_.count() + code2_to_cid_.size() + code_to_cid_.size());
  for (std::size_t b = 0; b < 256; ++b) {
    if (code1_present_.test(b))
      out.emplace_back(std::string(1, static_cast<char>(b)), code1_to_cid_[b]);
  }
  for (const auto& [code, cid] : code2_to_cid_) {
    out.emplace_back(std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)},
                     cid);
  }
  for (const auto& [code, cid] : code_to_cid_) out.emplace_back(code, cid);
  return out;
}

std::optional<std::uint32_t> CMap::lookup(std::span<const std::uint8_t> code) const {
  switch (code.size()) {
    case 1:
      if (code1_present_.test(code[0])) return code1_to_cid_[code[0]];
      break;
    case 2:
      if (auto it = code2_to_cid_.find(static_cast<std::uint16_t>((code[0] << 8) | code[1]));
          it != code2_to_cid_.end()) {
        return it->second;
      }
      break;
    default:
      // The test saves building a string key for each lookup when the map has no such codes.
      if (!code_to_cid_.empty()) {
        if (auto it = code_to_cid_.find(std::string(as_text(code))); it != code_to_cid_.end()) {
          return it->second;
        }
      }
      break;
  }
  const std::string_view text = as_text(code);
  for (const CidRange& range : ranges_) {
    if (range.start.size() != code.size()) continue;
    // With equal lengths, this byte order is also the numeric order of the codes. A range from
    // 8140 with cid_start 100 maps 8143 to 100 + 3 = 103.
    if (text < std::string_view(range.start) || std::string_view(range.end) < text) continue;
    return range.cid_start + (big_endian_value(text) - big_endian_value(range.start));
  }
  return std::nullopt;
}

std::size_t CMap::codespace_length(std::span<const std::uint8_t> data) const {
  for (const CodespaceRange& range : codespace_) {
    const std::size_t n = range.low.size();
    if (n == 0 || n > data.size() || range.high.size() != n) continue;
    bool inside = true;
    for (std::size_t i = 0; i < n && inside; ++i) {
      // Each byte is held to its own bounds, not the code as one number: a range 8140 to 9FFC
      // leaves out 82FD, since FD is above FC.
      inside = data[i] >= static_cast<unsigned char>(range.low[i]) &&
               data[i] <= static_cast<unsigned char>(range.high[i]);
    }
    if (inside) return n;
  }
  return 0;
}

std::optional<std::uint32_t> CMapDecoder::next() {
  while (pos_ < data_.size()) {
    const std::size_t left = data_.size() - pos_;
    // The longest code wins: when both 81 and 8140 are mapped, the bytes 81 40 give one CID, not
    // two. Capping the length at what is left keeps subspan() within the data.
    for (std::size_t len = std::min<std::size_t>(4, left); len >= 1; --len) {
      if (auto cid = cmap_->lookup(data_.subspan(pos_, len))) {
        pos_ += len;
        return cid;
      }
    }
    // A code inside the code space that nothing maps is the missing glyph, CID 0; it still
    // takes its full length so the codes after it stay aligned.
    if (std::size_t len = cmap_->codespace_length(data_.subspan(pos_))) {
      pos_ += len;
      return 0;
    }
    // A byte that starts no known code is dropped without a CID, so the loop still moves on.
    ++pos_;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> IdentityCMap::decode(std::span<const std::uint8_t> data) const {
  std::vector<std::uint32_t> out;
  out.reserve(data.size() / 2);
  // Written as i + 1 < size because size - 1 would wrap around for empty data.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    out.push_back(static_cast<std::uint32_t>((data[i] << 8) | data[i + 1]));
  }
  return out;
}

std::vector<std::uint32_t> IdentityCMapByte::decode(std::span<const std::uint8_t> data) const {
  return std::vector<std::uint32_t>(data.begin(), data.end());
}

std::vector<std::uint32_t> decode_all(const DynCMap& cmap, std::span<const std::uint8_t> data) {
  if (const CMap* map = std::get_if<CMap>(&cmap)) {
    std::vector<std::uint32_t> out;
    // The loop ends on an empty optional, not on a zero value, so CID 0 for an unmapped code stays
    // in the result.
    CMapDecoder decoder = map->decode(data);
    while (auto cid = decoder.next()) out.push_back(*cid);
    return out;
  }
  if (const IdentityCMap* identity = std::get_if<IdentityCMap>(&cmap)) {
    return identity->decode(data);
  }
  // The last alternative is taken without a test; a new type in DynCMap needs its own branch
  // above, or std::get throws.
  return std::get<IdentityCMapByte>(cmap).decode(data);
}

bool is_vertical(const DynCMap& cmap) {
  return std::visit([](const auto& m) { return m.is_vertical(); }, cmap);
}

static_assert(CMapBase<CMap> && CMapBase<IdentityCMap> && CMapBase<IdentityCMapByte>);

}  // namespace kordune
