// The code-to-text maps of simple fonts: built from a font dictionary's Encoding entry, or for
// the document's cache of encodings given by reference.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "core/document/font_encoding_cache.h"
#include "core/font/encoding_db.h"
#include "core/model/object.h"

namespace kordune {

// The Differences array as a list: integers 0 to 255 become codes, names glyph names; every
// other item is left out.
std::vector<DiffEntry> parse_differences(const PDFObject::Array& items);

// The map of the font dictionary's Encoding: absent gives StandardEncoding; a name, that
// encoding; a dictionary, its BaseEncoding (default StandardEncoding) with its Differences.
// Any other value (a stream, an unresolved reference) gives none.
std::optional<Cid2Unicode> build_cid2unicode(const Dict& spec);

// The builder the document's encoding cache calls (PDFDocument::get_or_build_font_encoding).
FontEncodingMap build_font_encoding(std::string_view base_encoding,
                                    const std::vector<EncodingDifference>* differences);

}  // namespace kordune
