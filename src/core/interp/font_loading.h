// Building the fonts of a resource dictionary: each entry of its "Font" dictionary becomes a
// PDFCIDFont, with its references resolved, its ToUnicode and embedded TrueType streams decoded
// and, for an encoding given by reference, the document's shared code-to-text map.
//
// What a font dictionary or a font stream given by reference yields is built once per document
// and shared (the document's font products): a font, its ToUnicode map, its embedded CMap and
// the map read from its TrueType program's cmap table. The TrueType program is decoded only
// when the font's text needs that table.
//
// Nothing fails: an entry that is not a font dictionary (or a reference that resolves to one) is
// left out; in a font dictionary, an entry whose value is null or a reference that does not
// resolve counts as absent (so a Type0 font whose Encoding is lost decodes as Identity-H),
// Encoding, Widths, W and FontDescriptor given by reference read as the objects they refer to,
// and a stream that cannot be obtained counts as absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/interp/font_table.h"
#include "core/interp/interpreter_state.h"
#include "core/model/dict.h"

namespace kordune {

class PDFCIDFont;
class PDFDocument;

// The fonts of `resources`' Font dictionary. With a document they are loaded once per document
// and shared by every page and form that uses the same Font dictionary: one given by reference
// is known by its number, one written inside the resources by `resources_objid`, the number of
// the resources dictionary when that is an indirect object. Without either, or without a
// document, the table is loaded for this use alone. Loading fonts again for every use would give
// equal fonts: a document does not change.
FontTable load_font_table(const Dict& resources, std::optional<std::uint32_t> resources_objid,
                          const PDFDocument* doc);

// Adds a font to `fontmap` for every usable entry of `resources`' Font dictionary, under the
// entry's name. Returns the bytes of the ToUnicode and TrueType streams decoded to make the
// fonts, counted in full for shared fonts too. `doc` may be null: references then count as
// unusable and stream bytes are taken as stored.
std::size_t load_fonts(FontMap& fontmap, const Dict& resources, const PDFDocument* doc);

// The font made from one Font entry (`value`, a font dictionary or a reference to one) under
// the resource name `name`, or null when the entry is unusable. Adds the stream bytes decoded
// for it to `decoded_bytes`.
std::shared_ptr<const PDFCIDFont> load_font(const std::string& name, const PDFObject& value,
                                            const PDFDocument* doc, std::size_t& decoded_bytes);

// A copy of the first descendant font dictionary of a Type0 font, or none.
std::optional<Dict> get_descendant_font_spec(const Dict& spec, const PDFDocument* doc);
// The decoded bytes of the dictionary's ToUnicode stream, or none.
std::optional<std::vector<std::uint8_t>> extract_tounicode(const Dict& spec,
                                                           const PDFDocument* doc);
// The decoded bytes of the FontFile2 stream of the dictionary's FontDescriptor, or none.
std::optional<std::vector<std::uint8_t>> extract_fontfile2(const Dict& spec,
                                                           const PDFDocument* doc);

}  // namespace kordune
