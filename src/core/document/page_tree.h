// The page tree: walking /Pages nodes in document order with the inheritance of /Resources,
// /MediaBox, /CropBox and /Rotate (InheritedNode), a whole-document scan for /Type /Page
// objects when the tree yields nothing, and the page iterator over the page index both make.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/document/page_labels.h"
#include "core/document/pdf_page.h"
#include "core/model/object.h"
#include "core/result.h"
#include "core/utils/geometry.h"

namespace kordune {

// The inheritable entries of one /Pages node (or of the catalog, the root of every walk), as
// stored: references are not followed. Nodes are shared by all their descendants, and so are
// their values: a page reads what it inherits in place (PageAttrs), never a copy of its own.
class InheritedNode {
 public:
  using Shared = std::shared_ptr<const InheritedNode>;
  using SharedObject = std::shared_ptr<const PDFObject>;

  // The keys in the order they are applied.
  static constexpr std::array<std::string_view, 4> kKeys = {"Resources", "MediaBox", "CropBox",
                                                           "Rotate"};

  // `mediabox` is the node's own /MediaBox when it reads as a box (PDFPage::parse_box).
  static Shared from_dict(Shared parent, const Dict& node,
                          std::optional<Rect> mediabox = std::nullopt);

  // The value of `key` (one of kKeys) on this node or its nearest ancestor that has it; null
  // when none has it, and for any other key.
  const SharedObject& lookup(std::string_view key) const;

  // The media box of this node or of its nearest ancestor whose /MediaBox reads as a box:
  // what a page under this node whose own media box is missing or unusable takes.
  const std::optional<Rect>& usable_mediabox() const { return usable_mediabox_; }

  const Shared& parent() const { return parent_; }

  InheritedNode(const InheritedNode&) = delete;
  InheritedNode& operator=(const InheritedNode&) = delete;
  // Unlinks long parent chains one node at a time instead of recursively.
  ~InheritedNode();

 private:
  // Only from_dict makes nodes, always non-const, which the destructor relies on.
  InheritedNode() = default;

  Shared parent_;
  // Per key: this node's value or the nearest ancestor's, so lookups never walk the chain.
  std::array<SharedObject, kKeys.size()> nearest_;
  std::optional<Rect> usable_mediabox_;
};

// A page object found by a walk: its number, the node of its parent /Pages (null for pages
// found by scanning) and, when the walk loaded it, the object (null for pages the tree walk told
// from their dictionary's keys alone: they are loaded when built).
struct FoundPage {
  std::uint32_t objid = 0;
  InheritedNode::Shared parent;
  std::shared_ptr<const PDFObject> object;
};

// Depth-first walk of the tree under the catalog's /Pages reference, kids in order. Every
// object number is visited at most once, which cuts cycles and duplicated kids.
class PageTreeWalk {
 public:
  explicit PageTreeWalk(const PDFDocument& doc);

  // False when the catalog's /Pages is absent or not an indirect reference.
  bool has_root() const { return has_root_; }
  // The next object typed /Page (in "Type", or "type" when "Type" is absent).
  std::optional<FoundPage> next();

  // Objects the tree names (its root, kids) that could not be loaded so far, and the first of
  // them with its error: a tree that names pages it cannot give.
  std::size_t unreadable() const { return unreadable_; }
  const std::optional<std::pair<std::uint32_t, PdfError>>& first_unreadable() const {
    return first_unreadable_;
  }

 private:
  const PDFDocument& doc_;
  bool has_root_ = false;
  std::size_t unreadable_ = 0;
  std::optional<std::pair<std::uint32_t, PdfError>> first_unreadable_;
  // (object number, node of its parent); the last pair is visited next.
  std::vector<std::pair<std::uint32_t, InheritedNode::Shared>> stack_;
  std::unordered_set<std::uint32_t> visited_;
  // Kid entries taken so far. Nodes that share one /Kids array listing themselves would
  // otherwise push that array once per node: time and memory quadratic in the file.
  std::size_t entries_taken_ = 0;
};

// The most kid entries one walk takes; far beyond any real page tree (a page is an object).
inline constexpr std::size_t kMaxPageTreeEntries = std::size_t{1} << 21;

// Every object of the document whose "Type" is the name Page, in ascending object number: the
// objects the sections list, those the object-header scan finds and the members of the object
// streams it finds (only the sections' for a page tree that declares /Count 0).
class PageObjectScan {
 public:
  explicit PageObjectScan(const PDFDocument& doc) : doc_(doc) {}
  std::optional<FoundPage> next();

 private:
  const PDFDocument& doc_;
  std::optional<std::vector<std::uint32_t>> objids_;  // read on first use
  std::size_t next_index_ = 0;
};

// The pages of a document in order: the pages of its page index (PDFDocument::page_index, the
// tree walk or, when the tree gives no page at all, the scan), each built when it is reached.
// Each step gives a page or the error of a page that could not be built (iteration may go on
// after it). Once the document's mapped file is found shorter than it was, every step gives
// that error (Io "the file changed while it was read"), never the end: where the pages end can
// no longer be known.
class PageIterator {
 public:
  explicit PageIterator(const PDFDocument& doc) : doc_(doc) {}

  // nullopt once there are no more pages.
  std::optional<Result<PDFPage>> next();

 private:
  const PDFDocument& doc_;
  std::size_t position_ = 0;
};

}  // namespace kordune
