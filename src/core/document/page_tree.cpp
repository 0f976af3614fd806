#include "core/document/page_tree.h"

#include "core/document/page_object_peek.h"
#include "core/document/pdf_document.h"
#include "core/utils/built_once.h"

namespace kordune {

InheritedNode::Shared InheritedNode::from_dict(Shared parent, const Dict& node,
                                              std::optional<Rect> mediabox) {
  std::shared_ptr<InheritedNode> made(new InheritedNode());
  made->usable_mediabox_ = mediabox ? mediabox : parent ? parent->usable_mediabox_ : std::nullopt;
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    if (const PDFObject* value = node.get(kKeys[k])) {
      made->nearest_[k] = std::make_shared<const PDFObject>(*value);
    } else if (parent) {
      made->nearest_[k] = parent->nearest_[k];
    }
  }
  made->parent_ = std::move(parent);
  return made;
}

InheritedNode::~InheritedNode() {
  Shared next = std::move(parent_);
  // Nodes are made non-const by from_dict, so releasing the link of a node owned only by us is
  // sound; a shared ancestor stays for its other holders.
  while (next && next.use_count() == 1) {
    Shared after = std::move(const_cast<InheritedNode&>(*next).parent_);
    next = std::move(after);
  }
}

const InheritedNode::SharedObject& InheritedNode::lookup(std::string_view key) const {
  static constinit BuiltOnce<const SharedObject> none("absent inherited value");
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    if (kKeys[k] == key) return nearest_[k];
  }
  return none.get([] { return new SharedObject(); });
}

PageTreeWalk::PageTreeWalk(const PDFDocument& doc) : doc_(doc) {
  const PDFObject* pages = doc.catalog().get("Pages");
  if (pages == nullptr || pages->ref_if() == nullptr) return;
  has_root_ = true;
  const Dict& catalog = doc.catalog();
  stack_.emplace_back(pages->ref_if()->objid,
                      InheritedNode::from_dict(nullptr, catalog,
                                               PDFPage::parse_box(catalog, "MediaBox", doc)));
}

std::optional<FoundPage> PageTreeWalk::next() {
  while (!stack_.empty()) {
    auto [objid, parent] = std::move(stack_.back());
    stack_.pop_back();
    if (!visited_.insert(objid).second) continue;
    // A page is told from its dictionary's keys; only /Pages nodes are loaded whole.
    if (is_page_object(doc_, objid)) return FoundPage{objid, std::move(parent), nullptr};
    auto object = doc_.getobj_shared(objid);
    if (!object) {
      if (unreadable_++ == 0) first_unreadable_.emplace(objid, std::move(object).error());
      continue;
    }
    if ((*object)->dict_if() == nullptr) continue;
    const Dict& dict = *(*object)->dict_if();
    const PDFObject* type = dict.get_any({"Type", "type"});
    if (type == nullptr || type->name_if() == nullptr) continue;
    if (type->is_name("Page")) return FoundPage{objid, std::move(parent), std::move(*object)};
    if (!type->is_name("Pages")) continue;

    InheritedNode::Shared node =
        InheritedNode::from_dict(parent, dict, PDFPage::parse_box(dict, "MediaBox", doc_));
    const PDFObject* kids_value = dict.get("Kids");
    if (kids_value == nullptr) continue;
    auto kids = doc_.resolve_shared(*kids_value);
    if (!kids || (*kids)->array_if() == nullptr) continue;
    const PDFObject::Array& array = *(*kids)->array_if();
    // Reverse order, so that the first kid is visited first.
    // Kids already visited would be skipped when popped; leaving them out changes nothing.
    for (auto it = array.rbegin(); it != array.rend(); ++it) {
      if (entries_taken_ >= kMaxPageTreeEntries) break;
      std::uint32_t kid;
      if (const PDFObjRef* ref = it->ref_if()) {
        kid = ref->objid;
      } else if (const std::int64_t* number = it->int_if()) {
        kid = static_cast<std::uint32_t>(*number);
      } else {
        continue;
      }
      if (visited_.contains(kid)) continue;
      ++entries_taken_;
      stack_.emplace_back(kid, node);
    }
  }
  return std::nullopt;
}

namespace {

// A page tree whose root declares no page: nothing to look for beyond the sections.
bool declares_no_page(const PDFDocument& doc) {
  const PDFObject* pages = doc.catalog().get("Pages");
  if (pages == nullptr) return false;
  auto root = doc.resolve_shared(*pages);
  const Dict* dict = root ? (*root)->dict_if() : nullptr;
  const PDFObject* count = dict != nullptr ? dict->get("Count") : nullptr;
  return count != nullptr && count->int_if() != nullptr && *count->int_if() == 0;
}

}  // namespace

std::optional<FoundPage> PageObjectScan::next() {
  // The objects the scan finds, members of object streams included: pages outlive a lost
  // catalog or cross-reference stream as long as their object streams do.
  if (!objids_) objids_ = declares_no_page(doc_) ? doc_.get_objids() : doc_.find_all_objids();
  while (next_index_ < objids_->size()) {
    std::uint32_t objid = (*objids_)[next_index_++];
    auto object = doc_.getobj_shared(objid);
    if (!object || (*object)->dict_if() == nullptr) continue;
    const PDFObject* type = (*object)->dict_if()->get("Type");
    if (type != nullptr && type->is_name("Page")) return FoundPage{objid, nullptr, std::move(*object)};
  }
  return std::nullopt;
}

std::size_t PDFDocument::declared_page_count() const {
  const PDFObject* pages = catalog().get("Pages");
  if (pages == nullptr) return 0;
  auto resolved = resolve_shared(*pages);
  if (!resolved || (*resolved)->dict_if() == nullptr) return 0;
  const PDFObject* count = (*resolved)->dict_if()->get("Count");
  if (count == nullptr || count->int_if() == nullptr || *count->int_if() < 0) return 0;
  return static_cast<std::size_t>(*count->int_if());
}

}  // namespace kordune
