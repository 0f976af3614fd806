// Turning a resource dictionary into the interpreter's working maps.
#pragma once

#include <cstdint>
#include <optional>

#include "core/interp/interpreter_state.h"
#include "core/model/dict.h"
#include "core/model/shared_dict.h"

namespace kordune {

// Makes `resources` the resources in force, with their fonts loaded (shared with the other
// pages and forms of the document that use the same Font dictionary, see load_font_table) and
// an empty XObject map: XObjects are loaded when content first names them. `resources_objid`
// is the resources dictionary's object number when it is an indirect object. `doc` may be
// null; it is borrowed for the call. Returns the font bytes decoded (see LoadedFonts).
std::size_t load_resources(InterpreterContext& cx, SharedDict resources,
                           std::optional<std::uint32_t> resources_objid, const PDFDocument* doc);

// The object number of a /Resources value given by reference; none for any other value.
std::optional<std::uint32_t> resources_objid(const PDFObject* value);

}  // namespace kordune
