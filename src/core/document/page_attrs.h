// PageAttrs: a page's dictionary with the entries it inherits from the /Pages nodes above it
// (InheritedNode), read in place and never copied per page: the page's own dictionary is the
// document's shared object, and an inherited value is the node's own, shared by every page under
// the node however large it is. The entries are the page's own, then each inheritable key the
// page lacks (a key present with a null value counts as present), in InheritedNode::kKeys order.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/dict.h"
#include "core/model/object.h"
#include "core/model/shared_dict.h"

namespace kordune {

class InheritedNode;

class PageAttrs {
 public:
  using SharedObject = std::shared_ptr<const PDFObject>;

  PageAttrs() = default;
  // Owns `own`; inherits nothing.
  explicit PageAttrs(Dict own) : own_(std::move(own)) {}
  // `inherited` may be null (a page found by scanning the file).
  PageAttrs(SharedDict own, std::shared_ptr<const InheritedNode> inherited)
      : own_(std::move(own)), inherited_(std::move(inherited)) {}

  // The page's own value of `key`, else the one it inherits; null when it has neither.
  const PDFObject* get(std::string_view key) const;
  // The same value, shared: it lives as long as the caller holds it.
  SharedObject get_shared(std::string_view key) const;

  // The page's own entries.
  const Dict& own() const { return own_; }
  // The entries it inherits, in order: each key with the node's value.
  std::vector<std::pair<std::string_view, SharedObject>> inherited() const;
  // Every entry, each value copied into one owned dictionary (for callers that own one).
  Dict to_dict() const;

 private:
  SharedDict own_;
  std::shared_ptr<const InheritedNode> inherited_;
};

}  // namespace kordune
