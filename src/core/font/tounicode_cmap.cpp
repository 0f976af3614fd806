/*
 * Turns the parsed text of a ToUnicode CMap into a UnicodeMap. One helper per block kind walks its
 * entries, drops those whose operands have the wrong kind, and adds the rest to the same map.
 * Single codes and cid numbers become explicit entries, while a bfrange with one start text stays
 * a range that is worked out at lookup. Lookups try explicit entries first, so such a range never
 * hides a text stored for a single code.
 */
#include "core/font/tounicode_cmap.h"

#include "core/font/cmap_parser.h"
#include "core/font/detail/unicode_text.h"
#include "core/font/font_limits.h"

namespace kordune {
namespace {

using Kind = CMapOperand::Kind;

std::optional<std::uint32_t> code_value(const CMapOperand& operand) {
  return operand.kind == Kind::Code ? operand.code.value : std::nullopt;
}

// A cidchar or cidrange number: an unsigned 32-bit value.
std::optional<std::uint32_t> unsigned_number(const CMapOperand& operand) {
  // The range test has to precede the cast, which would turn -1 into 0xFFFFFFFF.
  if (operand.kind != Kind::Int || operand.number < 0 || operand.number > 0xFFFFFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(operand.number);
}

void add_bfchars(const CMapText& text, UnicodeMap& map) {
  for (const CMapPair& pair : text.bfchar) {
    auto cid = code_value(pair.first);
    if (cid && pair.second.kind == Kind::Code && pair.second.code.bytes) {
      map.add_cid2unichr_bytes(*cid, *pair.second.code.bytes);
    }
  }
}

void add_bfranges(const CMapText& text, UnicodeMap& map) {
  for (const CMapTriple& range : text.bfrange) {
    auto first = code_value(range.low);
    auto last = code_value(range.high);
    if (!first || !last) continue;
    const std::uint32_t end = clip_range_end(*first, *last);
    if (range.dest.kind == Kind::Array) {
      // Element k gives the text of CID first + k, as far as the range reaches.
      for (std::size_t k = 0; k < range.dest.items.size(); ++k) {
        // Summed in 64 bits so that a first code near 0xFFFFFFFF passes the end and stops instead
        // of wrapping to CID 0.
        const std::uint64_t cid = std::uint64_t{*first} + k;
        if (cid > end) break;
        // An element without bytes still uses up its CID: with first 5 and three elements, the
        // second lacking bytes, CIDs 5 and 7 get texts and 6 is left alone.
        if (const auto& bytes = range.dest.items[k].bytes) {
          map.add_cid2unichr_bytes(static_cast<std::uint32_t>(cid), *bytes);
        }
      }
    } else if (range.dest.kind == Kind::Code && range.dest.code.bytes) {
      map.add_bf_range(*first, end, *range.dest.code.bytes);
    }
  }
}

void add_cidchars(const CMapText& text, UnicodeMap& map) {
  for (const CMapPair& pair : text.cidchar) {
    auto code = code_value(pair.first);
    auto cp = unsigned_number(pair.second);
    if (code && cp && font_detail::is_scalar_value(*cp)) {
      map.add_cid2unichr(*code, font_detail::utf8_of(*cp));
    }
  }
}

void add_cidranges(const CMapText& text, UnicodeMap& map) {
  // One budget serves all the ranges together, so many overlapping ranges cannot multiply the
  // work. Codes whose target is not a scalar value are charged too.
  std::size_t budget = kMaxExpandedEntries;
  for (const CMapTriple& range : text.cidrange) {
    auto first = code_value(range.low);
    auto last = code_value(range.high);
    auto base = unsigned_number(range.dest);
    if (!first || !last || !base || *last < *first) continue;
    const std::uint32_t end = clip_range_end(*first, *last);
    // The 64-bit counter lets a range ending at 0xFFFFFFFF finish; a 32-bit one would wrap to 0
    // and go on.
    for (std::uint64_t code = *first; code <= end && budget > 0; ++code, --budget) {
      // With first 0x10 and base 0x41, code 0x12 gives 0x43. The sum is 64-bit, so a huge base
      // cannot wrap back into the valid range.
      const std::uint64_t cp = *base + (code - *first);
      if (cp <= 0x10FFFF && font_detail::is_scalar_value(static_cast<std::uint32_t>(cp))) {
        map.add_cid2unichr(static_cast<std::uint32_t>(code),
                           font_detail::utf8_of(static_cast<std::uint32_t>(cp)));
      }
    }
  }
}

}  // namespace

UnicodeMap parse_tounicode_cmap(std::span<const std::uint8_t> data) {
  const CMapText text = parse_cmap_text(data);
  UnicodeMap map;
  // Kinds apply in this order, so a later kind's explicit entry replaces an earlier one's.
  add_bfchars(text, map);
  add_bfranges(text, map);
  add_cidchars(text, map);
  add_cidranges(text, map);
  return map;
}

}  // namespace kordune
