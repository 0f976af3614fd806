/*
 * Maps each byte to a Unicode code point through a 256-entry table built at compile time, which
 * callers share by reference.
 */
#include <array>

#include "core/utils/text.h"

namespace kordune {
namespace {

// Bytes 0x18-0x1F and 0x80-0xA0 differ from Latin-1; the rest follow it.
constexpr char32_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
// Indexed by byte minus 0x80: byte 0xA0 takes entry 32, 0x20AC, and byte 0x9F takes entry 31,
// which is 0.
constexpr char32_t kHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC,
};

constexpr std::array<char32_t, 256> kPdfDocEncoding = [] {
  std::array<char32_t, 256> table{};
  for (int i = 0; i < 256; ++i) table[i] = static_cast<char32_t>(i);
  // Overwrites identity values, so it must follow the loop that fills them in.
  for (int i = 0; i < 8; ++i) table[0x18 + i] = kLow[i];
  for (int i = 0; i < 33; ++i) table[0x80 + i] = kHigh[i];
  table[0x7F] = 0;
  table[0xAD] = 0;
  return table;
}();

}  // namespace

const std::array<char32_t, 256>& pdf_doc_encoding() { return kPdfDocEncoding; }

}  // namespace kordune
