#include "core/document/page_index.h"

#include <fmt/format.h>

#include "core/document/pdf_document.h"

namespace kordune {
namespace {

template <class Walk>
std::vector<PageRef> collect(Walk& walk, const PDFDocument& doc) {
  std::vector<PageRef> pages;
  while (std::optional<FoundPage> found = walk.next()) {
    pages.push_back(PageRef{found->objid, std::move(found->parent), std::nullopt});
  }
  // Labelled once the list is known, so that every page of it has one, past a /Count that is
  // too small or missing too.
  if (pages.empty()) return pages;
  if (std::optional<PageLabels> labels = PageIndex::labels_iter(doc, pages.size())) {
    for (PageRef& page : pages) page.label = labels->next();
  }
  return pages;
}

// What a walk that found no page met, for a document that declares pages.
std::string lost_pages_cause(const PDFDocument& doc, const PageTreeWalk& tree,
                             std::size_t declared) {
  std::string cause;
  if (declared > 0) cause = fmt::format("/Count is {} but ", declared);
  if (!tree.has_root()) {
    cause += "the catalog names no page tree";
  } else if (const auto& first = tree.first_unreadable()) {
    cause += tree.unreadable() == 1
                 ? fmt::format("object {} of the page tree cannot be read: {}", first->first,
                               first->second.message())
                 : fmt::format("{} objects of the page tree cannot be read, the first {}: {}",
                               tree.unreadable(), first->first, first->second.message());
  } else {
    cause += "the page tree holds no page";
  }
  cause += fmt::format(", and none of the file's {} objects is a /Type /Page dictionary",
                       doc.get_objids().size());
  return cause;
}

}  // namespace

PageIndex::PageIndex(const PDFDocument& doc) {
  PageTreeWalk tree(doc);
  if (tree.has_root()) pages_ = collect(tree, doc);
  if (!pages_.empty()) return;
  PageObjectScan scan(doc);
  pages_ = collect(scan, doc);
  if (!pages_.empty()) return;
  const std::size_t declared = doc.declared_page_count();
  if (declared == 0 && tree.unreadable() == 0) return;
  lost_ = LostPages{declared, lost_pages_cause(doc, tree, declared)};
}

std::optional<PageLabels> PageIndex::labels_iter(const PDFDocument& doc, std::size_t page_count) {
  auto labels = PageLabels::read(doc, page_count);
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

std::optional<Result<PDFPage>> PageIterator::next() {
  const PageIndex& index = doc_.page_index();
  std::optional<Result<PDFPage>> item;
  if (position_ < index.len()) item = PDFPage::get_page_by_index(doc_, position_++);
  // A page read from a mapped file that shrank meanwhile, or an end found there, is not the
  // file's.
  if (Result<void> unchanged = doc_.check_file_unchanged(); !unchanged) {
    return Result<PDFPage>(fail(std::move(unchanged).error()));
  }
  return item;
}

}  // namespace kordune
