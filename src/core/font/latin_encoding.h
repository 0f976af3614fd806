// The Latin character set: 230 glyph names, in byte order of the name, each with its code (if
// any) in the four simple encodings. EncodingDB builds code-to-text maps from its columns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kordune {

enum class LatinEncoding : std::uint8_t { Standard, MacRoman, WinAnsi, PDFDoc };

struct LatinEncodingRow {
  std::string_view name;
  std::optional<std::uint8_t> standard;
  std::optional<std::uint8_t> mac_roman;
  std::optional<std::uint8_t> win_ansi;
  std::optional<std::uint8_t> pdf_doc;

  constexpr std::optional<std::uint8_t> code(LatinEncoding encoding) const {
    switch (encoding) {
      case LatinEncoding::Standard:
        return standard;
      case LatinEncoding::MacRoman:
        return mac_roman;
      case LatinEncoding::WinAnsi:
        return win_ansi;
      case LatinEncoding::PDFDoc:
        return pdf_doc;
    }
    return std::nullopt;
  }
};

// The 230 rows.
std::span<const LatinEncodingRow> latin_encoding();

}  // namespace kordune
