// Marked-content property lists as devices receive them: content operands and PDF objects
// turned into PDFStackValue values.
//
// Objects reached through references are converted in full, at every depth, with two bounds: a
// conversion stops kMaxPropertyDepth levels down, and converts at most kMaxPropertyValues values
// in all, so that a property list whose references lead back to themselves, or share objects
// many times over, still ends quickly. A reference met again inside its own value, and every
// value past a bound, converts to nothing and is left out like a null.
#pragma once

#include <cstddef>
#include <optional>

#include "core/interp/resource_names.h"
#include "core/interp/stack_value.h"
#include "core/model/dict.h"
#include "core/model/object.h"
#include "core/parser/token.h"

namespace kordune {

class PDFDocument;

inline constexpr std::size_t kMaxPropertyDepth = 32;
inline constexpr std::size_t kMaxPropertyValues = 4096;

// Int, Real, Bool, String as they are, a name as Name, arrays and dictionaries element by
// element; a keyword gives nothing, and so do elements that give nothing.
std::optional<PDFStackValue> pstoken_to_stackvalue(const PSToken& token);

// As pstoken_to_stackvalue for objects: Null and streams give nothing, and a reference gives
// the conversion of its object, resolved through `doc` (nothing without one or on failure).
std::optional<PDFStackValue> pdfobject_to_stackvalue(const PDFObject& object,
                                                     const PDFDocument* doc);

// The properties of "BDC" from its property operand: a dictionary written in the content, or
// the name of an entry of the resources' Properties dictionary whose value is (or refers to) a
// dictionary (found through `names` when the content spells the key with U+FFFD). Anything
// else, or no operand, gives an empty map.
PDFStackValue::Dict props_from_token(const std::optional<PSToken>& operand, const Dict& resources,
                                     ResourceNameIndex& names, const PDFDocument* doc);

}  // namespace kordune
