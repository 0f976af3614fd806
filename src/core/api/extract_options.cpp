/*
 * Turns the caller's options into what the drivers work with: layout parameters, a cache capacity
 * and an ascending list of page indices. PageSelection holds the rules for page numbers, which
 * both the check for lost pages and the page order apply.
 */
#include "core/api/extract_options.h"

#include <cstdint>

#include "core/document/page_index.h"
#include "core/document/pdf_document.h"

namespace kordune {

LAParams effective_laparams(const ExtractOptions& options) {
  return options.laparams ? *options.laparams : LAParams();
}

std::size_t cache_capacity(bool caching) { return PDFDocument::cache_capacity_for(caching); }

PageSelection::PageSelection(const ExtractOptions& options)
    : numbers_(options.page_numbers), maxpages_(options.maxpages) {}

bool PageSelection::listed(std::size_t number) const {
  return !numbers_ || numbers_->contains(number);
}

// Without a list this is false for every number, so the caller needs its own end. The empty test
// comes first because an empty list has no largest number.
bool PageSelection::past_last(std::size_t number) const {
  return numbers_ && (numbers_->empty() || number > numbers_->largest());
}

bool PageSelection::lists_below(std::size_t count) const {
  if (!numbers_) return count > 0;
  return !numbers_->empty() && numbers_->smallest() < count;
}

Result<void> require_readable_pages(const PDFDocument& doc, const ExtractOptions& options) {
  const PageIndex& index = doc.page_index();
  if (!index.lost_declared_pages()) return {};
  // Without a usable /Count, any page number may be one of the lost pages.
  const std::size_t declared = index.declared_count();
  const PageSelection selection(options);
  // With 3 declared pages, a list of only page 5 passes; with an unknown count it fails, since 5
  // is below SIZE_MAX.
  if (!selection.lists_below(declared == 0 ? SIZE_MAX : declared)) return {};
  // Pages lost to a mapped file that shrank meanwhile are the change's doing, not the file's.
  KD_TRY_VOID(doc.check_file_unchanged());
  return fail(PdfError::no_readable_page(index.lost_cause()));
}

std::vector<std::size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options) {
  const std::size_t count = doc.page_index().len();
  const PageSelection selection(options);
  std::vector<std::size_t> order;
  // For pages 2 and 5 with maxpages 1, index 2 is taken and the loop breaks at 5, giving just 2.
  for (std::size_t j = 0; j < count && !selection.past_last(j); ++j) {
    if (!selection.listed(j)) continue;
    if (selection.full(order.size())) break;
    order.push_back(j);
  }
  return order;
}

}  // namespace kordune
