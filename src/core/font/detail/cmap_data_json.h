// The JSON reader of CMap data files: parses one document from a stream of text as it arrives,
// keeping only what the CMap and unicode-map builders read, with bounded nesting.
#pragma once

#include <expected>
#include <istream>
#include <string>

#include "core/font/cmap_data_file.h"

namespace kordune::font_detail {

// The document, or the reader's error text (invalid JSON, trailing text, nesting too deep).
std::expected<CMapDataValue, std::string> parse_cmap_data_json(std::istream& text);

}  // namespace kordune::font_detail
