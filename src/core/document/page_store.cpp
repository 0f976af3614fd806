// The document's page operations: the page index, the page count and the media-box list it
// gives, the page cache and the page labels.
#include "core/document/page_store.h"

#include "core/document/page_index.h"
#include "core/document/page_labels.h"
#include "core/document/pdf_document.h"
#include "core/document/pdf_page.h"

namespace kordune {

PageStore::PageStore() = default;
PageStore::~PageStore() = default;

const PageIndex& PDFDocument::page_index() const {
  // Concurrent first callers wait for one builder; later calls read without locking.
  std::call_once(pages_.index_once, [this] { pages_.index = std::make_unique<PageIndex>(*this); });
  return *pages_.index;
}

std::size_t PDFDocument::page_count() const { return page_index().len(); }

Result<std::vector<Rect>> PDFDocument::page_mediaboxes() const {
  return page_index().mediaboxes(*this);
}

std::shared_ptr<const PDFPage> PDFDocument::get_cached_page(std::size_t position) const {
  std::lock_guard lock(pages_.cache_mutex);
  return pages_.cache.get(position);
}

void PDFDocument::cache_page(std::size_t position, std::shared_ptr<const PDFPage> page) const {
  std::lock_guard lock(pages_.cache_mutex);
  pages_.cache.insert(position, std::move(page));
}

Result<std::shared_ptr<const PDFPage>> PDFDocument::get_page_cached(std::size_t position) const {
  if (auto cached = get_cached_page(position)) return cached;
  // Built outside the lock: two threads missing on one position both build, the later store wins.
  auto page = std::make_shared<const PDFPage>(KD_TRY(PDFPage::get_page_by_index(*this, position)));
  cache_page(position, page);
  return page;
}

// One label per page of the list, whatever the tree's /Count says.
Result<PageLabels> PDFDocument::get_page_labels() const {
  return PageLabels::read(*this, page_count());
}

}  // namespace kordune
