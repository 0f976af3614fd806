// Loading the XObjects of a resource dictionary, and the resources a form XObject runs with.
//
// An XObject is loaded when content first names it, not with its resources: many documents give
// every page one resources dictionary naming every page's images, and a page should cost what it
// draws. XObject streams go into the interpreter's map undecoded (a form's content is decoded
// when it is drawn): one given by reference is the document's object, shared by every page that
// draws it however large its dictionary is, one given directly a copy. A JBIG2 image keeps its globals stream itself in its decode parameters,
// where image export looks for it, instead of a reference to it.
#pragma once

#include <optional>
#include <string>

#include "core/interp/interpreter_state.h"
#include "core/model/dict.h"
#include "core/model/object.h"
#include "core/model/shared_dict.h"

namespace kordune {

class PDFDocument;

// Bounds on resolving decode parameters, whose references may lead back to themselves.
inline constexpr std::size_t kMaxDecodeParmsDepth = 16;
inline constexpr std::size_t kMaxDecodeParmsValues = 1024;

// A copy of the stream `resources`' XObject dictionary holds under `name` (given directly or by
// a reference that resolves); none for any other entry. With a document, the JBIG2 globals of
// the copy are resolved. `doc` may be null.
std::optional<PDFStream> load_xobject(const Dict& resources, const std::string& name,
                                      const PDFDocument* doc);

// The XObject `name` of the resources in force: loaded as load_xobject does the first time
// content names it, then kept in `state`'s map. An XObject dictionary given by reference is
// resolved once for the resources in force; a name it lists that gives no XObject is remembered,
// a name it does not list is not (the next use costs one lookup again). Null when there is none.
// Borrowed from `state`'s map: valid until other resources are put in force.
const PDFStream* find_xobject(InterpreterState& state, const std::string& name,
                              const PDFDocument* doc);

// Whether the stream's Filter is JBIG2Decode (in any letter case), alone or in an array.
bool stream_has_jbig2_filter(const PDFStream& stream);

// For a JBIG2 image: its DecodeParms with references resolved (see resolve_decode_parms).
void resolve_jbig2_globals(PDFStream& stream, const PDFDocument& doc);

// `value` with references resolved: a reference becomes its object, resolved in turn; in a
// dictionary only a JBIG2Globals reference is replaced (by the globals stream, undecoded); an
// array has each element resolved. A reference that does not resolve, or one met again inside
// its own value, stays. Resolution stops kMaxDecodeParmsDepth levels down and after
// kMaxDecodeParmsValues values, leaving the rest as it is.
PDFObject resolve_decode_parms(PDFObject value, const PDFDocument& doc);

// A form's Resources value as a dictionary: a copy of a dictionary, or the dictionary a
// reference resolves to through `doc` (shared with the document's object cache); none
// otherwise.
std::optional<SharedDict> resolve_resources(const PDFObject* value, const PDFDocument* doc);

}  // namespace kordune
