#include "core/document/page_index.h"

#include "core/document/pdf_document.h"

namespace kordune {
namespace {

template <class Walk>
std::vector<PageRef> collect(Walk& walk, const PDFDocument& doc) {
  std::vector<PageRef> pages;
  std::optional<PageLabels> labels = PageIndex::labels_iter(doc);
  while (std::optional<FoundPage> found = walk.next()) {
    std::optional<std::string> label = labels ? labels->next() : std::nullopt;
    pages.push_back(PageRef{found->objid, std::move(found->parent), std::move(label)});
  }
  return pages;
}

}  // namespace

PageIndex::PageIndex(const PDFDocument& doc) {
  PageTreeWalk tree(doc);
  if (tree.has_root()) pages_ = collect(tree, doc);
  if (pages_.empty()) {
    PageObjectScan scan(doc);
    pages_ = collect(scan, doc);
  }
}

std::optional<PageLabels> PageIndex::labels_iter(const PDFDocument& doc) {
  auto labels = doc.get_page_labels();
  if (!labels) return std::nullopt;
  return std::move(*labels);
}

Result<std::vector<Rect>> PageIndex::mediaboxes(const PDFDocument& doc) const {
  std::vector<Rect> boxes;
  boxes.reserve(pages_.size());
  for (const PageRef& ref : pages_) {
    auto object = KD_TRY(doc.getobj_shared(ref.objid));
    const Dict* dict = object->dict_if();
    if (dict == nullptr) return fail(PdfError::syntax_error("Page object missing dict"));
    // Without a usable box of its own, the nearest usable inherited one (the node's).
    boxes.push_back(PDFPage::mediabox_for(*dict, ref.inherited.get(), doc));
  }
  return boxes;
}

}  // namespace kordune
