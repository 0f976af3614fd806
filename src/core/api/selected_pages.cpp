/*
 * Turns a source of pages into the numbered, filtered sequence the options ask for, pulling one
 * item at a time. The document constructor wraps a page iterator as such a source, and
 * collect_selected_pages drains the sequence into a vector, discarding what it gathered when an
 * error comes.
 */
#include "core/api/selected_pages.h"

#include <memory>
#include <utility>

#include "core/document/page_tree.h"

namespace kordune {

SelectedPageIterator::SelectedPageIterator(const PDFDocument& doc, const ExtractOptions& options)
    : SelectedPageIterator(
          [pages = std::make_shared<PageIterator>(PDFPage::create_pages(doc))] {
            return pages->next();
          },
          options) {}

// Takes the source by value, and the pages are asked for only as next() is called.
SelectedPageIterator::SelectedPageIterator(PageSource pages, const ExtractOptions& options)
    : pages_(std::move(pages)), selection_(options) {}

std::optional<Result<SelectedPage>> SelectedPageIterator::next() {
  while (!ended_) {
    // Nothing past the last listed number can be taken, so the pages after it are not built.
    if (selection_.past_last(number_) || selection_.full(taken_)) break;
    std::optional<Result<PDFPage>> item = pages_();
    if (!item) break;
    const std::size_t number = number_++;
    if (!selection_.listed(number)) continue;
    if (!*item) {
      ended_ = true;
      return Result<SelectedPage>(fail(std::move(*item).error()));
    }
    ++taken_;
    return Result<SelectedPage>(SelectedPage{number, std::move(**item)});
  }
  // Latched, so a later call returns nothing without asking the source again after its end.
  ended_ = true;
  return std::nullopt;
}

Result<std::vector<SelectedPage>> collect_selected_pages(SelectedPageIterator pages) {
  std::vector<SelectedPage> selected;
  while (std::optional<Result<SelectedPage>> item = pages.next()) {
    if (!*item) return fail(std::move(*item).error());
    selected.push_back(std::move(**item));
  }
  return selected;
}

}  // namespace kordune
