/*
 * Looks a key up in the page's own dictionary first and in the inherited node only when that has
 * none, so an own entry hides the node's.
 */
#include "core/document/page_attrs.h"

#include <string>

#include "core/document/page_tree.h"

namespace kordune {

const PDFObject* PageAttrs::get(std::string_view key) const {
  if (const PDFObject* value = own_.get(key)) return value;
  return inherited_ ? inherited_->lookup(key).get() : nullptr;
}

PageAttrs::SharedObject PageAttrs::get_shared(std::string_view key) const {
  if (SharedObject value = own_.get_shared(key)) return value;
  return inherited_ ? inherited_->lookup(key) : nullptr;
}

std::vector<std::pair<std::string_view, PageAttrs::SharedObject>> PageAttrs::inherited() const {
  std::vector<std::pair<std::string_view, SharedObject>> out;
  if (!inherited_) return out;
  for (std::string_view key : InheritedNode::kKeys) {
    // Tests presence, not value, so a key the page sets to null still blocks the node's.
    if (own_.contains(key)) continue;
    if (const SharedObject& value = inherited_->lookup(key)) out.emplace_back(key, value);
  }
  return out;
}

Dict PageAttrs::to_dict() const {
  Dict out = own_.dict();
  // Cannot overwrite an own entry, since inherited() skips those keys.
  for (const auto& [key, value] : inherited()) out.set(std::string(key), *value);
  return out;
}

}  // namespace kordune
