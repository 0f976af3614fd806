/*
 * Switches the interpreter to another resource dictionary: load_resources replaces the old one
 * along with the state derived from it, and returns the font table's decoded bytes, which run_form
 * charges to the form chain.
 */
#include "core/interp/resource_loader.h"

#include <utility>

#include "core/interp/font_loading.h"

namespace kordune {

std::size_t load_resources(InterpreterContext& cx, SharedDict resources,
                           std::optional<std::uint32_t> resources_objid, const PDFDocument* doc) {
  cx.state.resources = std::move(resources);
  cx.state.resource_names = ResourceNameIndex();
  cx.state.xobjmap.clear();
  cx.state.unusable_xobjects.clear();
  cx.state.xobject_dictionary = XObjectDictionary();
  // Reads the stored dictionary because the parameter was moved from above.
  cx.state.fontmap = load_font_table(cx.state.resources, resources_objid, doc);
  return cx.state.fontmap.decoded_bytes();
}

std::optional<std::uint32_t> resources_objid(const PDFObject* value) {
  const PDFObjRef* ref = value ? value->ref_if() : nullptr;
  if (ref == nullptr) return std::nullopt;
  return ref->objid;
}

}  // namespace kordune
