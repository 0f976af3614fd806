// The sequential page enumeration of the text and image drivers: the document's page iterator
// with the selection of the options applied to its items, numbered 0, 1, 2, ... in document
// order (an item that could not be built takes a number like a page).
//
// An item that is not listed in page_numbers is passed over, page or error alike; once maxpages
// pages are taken the enumeration stops; an error item that is listed and within maxpages ends
// the enumeration with that error.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "core/api/extract_options.h"
#include "core/document/pdf_page.h"
#include "core/result.h"

namespace kordune {

class PDFDocument;

struct SelectedPage {
  std::size_t index;  // the item's number in document order
  PDFPage page;
};

// The items of a page enumeration in document order; nothing at the end.
using PageSource = std::function<std::optional<Result<PDFPage>>()>;

class SelectedPageIterator {
 public:
  // Over the document's page iterator; borrows `doc` for the iterator's life.
  SelectedPageIterator(const PDFDocument& doc, const ExtractOptions& options);
  SelectedPageIterator(PageSource pages, const ExtractOptions& options);

  // The next selected page, or the error that ends the enumeration (nothing follows it), or
  // nothing at the end.
  std::optional<Result<SelectedPage>> next();

 private:
  PageSource pages_;
  PageSelection selection_;
  std::size_t number_ = 0;
  std::size_t taken_ = 0;
  bool ended_ = false;
};

// Every selected page, or the first enumeration error.
Result<std::vector<SelectedPage>> collect_selected_pages(SelectedPageIterator pages);

}  // namespace kordune
