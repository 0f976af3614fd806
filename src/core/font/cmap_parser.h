// The token pass shared by the ToUnicode reader and the embedded-CMap reader. It reads CMap text
// with the PostScript tokenizer, so line breaks and other whitespace carry no meaning, and
// collects the entries of the mapping blocks (codespacerange, bfchar, bfrange, cidchar,
// cidrange) plus the few definitions the readers use (CMapName, WMode, usecmap).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kordune {

// A code or destination string operand. A hexadecimal string keeps the number and the bytes
// its digits give (either may be absent when the digits do not form one); a literal string
// gives its bytes and, up to four significant bytes, their big-endian value.
struct CMapCode {
  std::optional<std::uint32_t> value;
  std::optional<std::string> bytes;
};

// One operand inside a mapping block.
struct CMapOperand {
  enum class Kind : std::uint8_t { Code, Int, Array, Other };
  Kind kind = Kind::Other;
  CMapCode code;                // Code
  std::int64_t number = 0;      // Int
  std::vector<CMapCode> items;  // Array: its string elements, in order
};

struct CMapPair {
  CMapOperand first, second;
};
struct CMapTriple {
  CMapOperand low, high, dest;
};

struct CMapText {
  std::vector<CMapPair> codespace;   // low, high
  std::vector<CMapPair> bfchar;      // code, destination
  std::vector<CMapTriple> bfrange;   // low, high, destination string or array
  std::vector<CMapPair> cidchar;     // code, CID
  std::vector<CMapTriple> cidrange;  // low, high, first CID
  std::optional<std::string> cmap_name;
  std::optional<std::int64_t> wmode;
  std::optional<std::string> usecmap;
};

// Entries of bfrange and cidrange blocks count only once their block is closed; entries of the
// other blocks count as soon as they are complete. Never fails: malformed tokens are skipped.
CMapText parse_cmap_text(std::span<const std::uint8_t> data);

// The number of a hexadecimal token such as <0041> (brackets optional, one leading "+"): none
// for empty text, a non-hexadecimal character or a value above FFFFFFFF.
std::optional<std::uint32_t> parse_hex_value(std::string_view token);
// The bytes of a hexadecimal token, two digits a byte: none for an odd digit count or a pair
// that is not a hexadecimal number.
std::optional<std::string> parse_hex_bytes(std::string_view token);

}  // namespace kordune
