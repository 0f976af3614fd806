/*
 * Hands out the built-in row table as a view, copying nothing.
 */
#include "core/font/latin_encoding.h"

#include "font_tables/latin_encoding_rows.h"

namespace kordune {

std::span<const LatinEncodingRow> latin_encoding() { return font_tables::kLatinEncodingRows; }

}  // namespace kordune
