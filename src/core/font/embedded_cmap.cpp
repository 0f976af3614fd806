/*
 * Builds code-to-CID decoders from a CMap name or from the text of an embedded CMap.
 * parse_embedded_cmap reads the text, settles name and writing mode, then adds code space ranges,
 * single codes, ranges and finally the mappings of a used CMap. Operands pass through code_bytes
 * and cid_number, so an entry with an operand of the wrong kind is dropped while the rest still
 * count. If nothing was mapped, named_cmap may supply the result, as it does for cmap_for_name.
 */
#include "core/font/embedded_cmap.h"

#include <string>
#include <string_view>

#include "core/font/cmap_db.h"
#include "core/font/cmap_parser.h"
#include "core/font/font_limits.h"

namespace kordune {
namespace {

using Kind = CMapOperand::Kind;

// Views, not strings: nothing here is destroyed while a worker may still read it at exit.
constexpr std::string_view kTwoByteFirst("\x00\x00", 2);
constexpr std::string_view kTwoByteLast("\xFF\xFF", 2);

bool names_identity_like(std::string_view name) {
  return CMapDB::is_identity_cmap(name) || CMapDB::is_identity_cmap_byte(name) ||
         CMapDB::is_cjk_2byte_cmap(name);
}

// The writing mode is a parameter rather than being read from the name, so that
// parse_embedded_cmap can pass on an explicit WMode.
DynCMap named_cmap(std::string_view name, bool vertical) {
  if (CMapDB::is_identity_cmap_byte(name)) return IdentityCMapByte(vertical);
  if (CMapDB::is_identity_cmap(name)) return IdentityCMap(vertical);
  CMap cmap;
  cmap.set_vertical(vertical);
  cmap.set_attr("CMapName", std::string(name));
  // No CMap data is built in: the two-byte CJK CMaps read every two-byte code as its own CID.
  if (CMapDB::is_cjk_2byte_cmap(name)) {
    // One range starting at CID 0 covers all two-byte codes: code 0x0102 becomes CID 258.
    cmap.add_cid_range(std::string(kTwoByteFirst), std::string(kTwoByteLast), 0);
  }
  return cmap;
}

// The mappings of a used CMap, added after the using CMap's own.
void append_used_cmap(CMap& cmap, std::string_view name) {
  if (CMapDB::is_identity_cmap(name) || CMapDB::is_cjk_2byte_cmap(name)) {
    cmap.add_cid_range(std::string(kTwoByteFirst), std::string(kTwoByteLast), 0);
  } else if (CMapDB::is_identity_cmap_byte(name)) {
    cmap.add_cid_range(std::string(1, '\x00'), std::string(1, '\xFF'), 0);
  }
}

// The returned pointer refers into the operand, so it must not outlive it. Null stands for a wrong
// kind, absent bytes or an empty code.
const std::string* code_bytes(const CMapOperand& operand) {
  if (operand.kind != Kind::Code || !operand.code.bytes || operand.code.bytes->empty()) {
    return nullptr;
  }
  return &*operand.code.bytes;
}

std::optional<std::uint32_t> cid_number(const CMapOperand& operand) {
  if (operand.kind != Kind::Int || operand.number < 0 || operand.number > 0xFFFFFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(operand.number);
}

// Big-endian value of a code. Callers keep to 4 bytes at most, as earlier bytes would be shifted
// out of the 32 bits.
std::uint32_t value_of(const std::string& bytes) {
  std::uint32_t value = 0;
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

// A range of equal-length codes holds at most kMaxRangeEntries codes.
std::string clipped_range_end(const std::string& low, const std::string& high) {
  // Ends that differ in length, exceed 4 bytes or run backwards cannot be clipped as plain numbers
  // and are returned unchanged. For 00000000 to FFFFFFFF the clipped end is 0000FFFF, written back
  // at the same length as the low code.
  if (low.size() != high.size() || low.size() > 4) return high;
  const std::uint32_t first = value_of(low);
  const std::uint32_t last = value_of(high);
  if (last < first) return high;
  const std::uint32_t end = clip_range_end(first, last);
  std::string out(low.size(), '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    out[out.size() - 1 - i] = static_cast<char>((end >> (8 * i)) & 0xFF);
  }
  return out;
}

}  // namespace

DynCMap cmap_for_name(std::string_view name) { return named_cmap(name, CMapDB::is_vertical(name)); }

DynCMap parse_embedded_cmap(std::span<const std::uint8_t> data, const EmbeddedCMapInfo& info) {
  const CMapText text = parse_cmap_text(data);
  const std::optional<std::string> name = info.name ? info.name : text.cmap_name;
  const std::optional<std::int64_t> wmode = info.wmode ? info.wmode : text.wmode;
  // An explicit mode outranks the name: WMode 0 with a name ending in V stays horizontal.
  const bool vertical = wmode ? *wmode == 1 : (name && CMapDB::is_vertical(*name));

  CMap cmap;
  cmap.set_vertical(vertical);
  if (name) cmap.set_attr("CMapName", *name);
  if (wmode) cmap.set_attr("WMode", std::to_string(*wmode));
  for (const CMapPair& pair : text.codespace) {
    const std::string* low = code_bytes(pair.first);
    const std::string* high = code_bytes(pair.second);
    if (low && high && low->size() == high->size() && low->size() <= 4) {
      cmap.add_codespace_range(*low, *high);
    }
  }
  for (const CMapPair& pair : text.cidchar) {
    const std::string* code = code_bytes(pair.first);
    auto cid = cid_number(pair.second);
    if (code && cid) cmap.add_code2cid(*code, *cid);
  }
  for (const CMapTriple& range : text.cidrange) {
    const std::string* low = code_bytes(range.low);
    const std::string* high = code_bytes(range.high);
    auto cid = cid_number(range.dest);
    if (low && high && cid) cmap.add_cid_range(*low, clipped_range_end(*low, *high), *cid);
  }
  const std::optional<std::string> used = info.usecmap ? info.usecmap : text.usecmap;
  if (used) append_used_cmap(cmap, *used);

  if (!cmap.has_mappings() && name && names_identity_like(*name)) {
    // Replaces the whole map, including any code space ranges read above, but keeps the writing
    // mode already settled.
    return named_cmap(*name, vertical);
  }
  return cmap;
}

}  // namespace kordune
