#include "core/api/extract_options.h"

#include <algorithm>

#include "core/document/page_index.h"
#include "core/document/pdf_document.h"

namespace kordune {

LAParams effective_laparams(const ExtractOptions& options) {
  return options.laparams ? *options.laparams : LAParams();
}

std::size_t cache_capacity(bool caching) { return PDFDocument::cache_capacity_for(caching); }

PageSelection::PageSelection(const ExtractOptions& options)
    : numbers_(options.page_numbers), maxpages_(options.maxpages) {
  if (numbers_) {
    std::sort(numbers_->begin(), numbers_->end());
    numbers_->erase(std::unique(numbers_->begin(), numbers_->end()), numbers_->end());
  }
}

bool PageSelection::listed(std::size_t number) const {
  return !numbers_ || std::binary_search(numbers_->begin(), numbers_->end(), number);
}

bool PageSelection::past_last(std::size_t number) const {
  return numbers_ && (numbers_->empty() || number > numbers_->back());
}

std::vector<std::size_t> build_page_order(const PDFDocument& doc, const ExtractOptions& options) {
  const std::size_t count = doc.page_index().len();
  const PageSelection selection(options);
  std::vector<std::size_t> order;
  for (std::size_t j = 0; j < count && !selection.past_last(j); ++j) {
    if (!selection.listed(j)) continue;
    if (selection.full(order.size())) break;
    order.push_back(j);
  }
  return order;
}

}  // namespace kordune
