// PageIndex: the flat list of a document's pages in page order (object number, inheritance
// chain, label), found by the page-tree walk without building any page. The document builds it
// once, on first use; random access by position, the media-box list and the page cache sit on
// top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/document/page_labels.h"
#include "core/document/page_tree.h"
#include "core/result.h"
#include "core/utils/geometry.h"

namespace kordune {

struct PageRef {
  std::uint32_t objid = 0;
  // The node of the page's parent /Pages; null for pages found by scanning the whole document.
  InheritedNode::Shared inherited;
  std::optional<std::string> label;
};

class PageIndex {
 public:
  // Walks the page tree; when it gives no page, scans the document for /Type /Page objects.
  explicit PageIndex(const PDFDocument& doc);

  // The document's page labels for `page_count` pages, or nullopt when they cannot be read.
  static std::optional<PageLabels> labels_iter(const PDFDocument& doc, std::size_t page_count);

  std::size_t len() const { return pages_.size(); }
  const std::vector<PageRef>& pages() const { return pages_; }

  // Whether the document names pages the index holds none of: an empty index while the root
  // /Pages declares a /Count above 0 or the tree names objects that cannot be read (its root,
  // its kids). A document that names no page (no /Pages, /Count 0 and no kids) declares none.
  bool lost_declared_pages() const { return pages_.empty() && lost_.has_value(); }
  // For such a document, the pages it declares (its /Count, 0 when unknown) and what the walk
  // and the scan found instead, as a sentence.
  std::size_t declared_count() const { return lost_ ? lost_->declared : 0; }
  std::string lost_cause() const { return lost_ ? lost_->cause : std::string(); }

  // Every page's media box as written, in page order, as its page shows it
  // (PDFPage::mediabox_for). Fails only when a page object cannot be loaded or is no dictionary.
  Result<std::vector<Rect>> mediaboxes(const PDFDocument& doc) const;

 private:
  struct LostPages {
    std::size_t declared = 0;
    std::string cause;
  };

  std::vector<PageRef> pages_;
  std::optional<LostPages> lost_;  // only for an empty index of a document that declares pages
};

}  // namespace kordune
