// PDFDocument members over pages, page labels and media boxes.
#include <fmt/format.h>

#include <string>
#include <vector>

#include "core/document/page_labels.h"
#include "core/document/page_tree.h"
#include "python/document/checks.h"
#include "python/document/pdf_document_members.h"
#include "python/document/pdf_page.h"
#include "python/document/values.h"
#include "python/values/args.h"
#include "python/values/errors.h"
#include "python/values/lossy_text.h"

namespace kordune::python::document_members {
namespace {

py::object wrap_page(std::shared_ptr<const PDFPage> page, py::handle self) {
  return py::cast(PyPDFPage::from_core(std::move(page), document(self).inner,
                                       py::reinterpret_borrow<py::object>(self)));
}

[[noreturn]] void raise_page_error(std::size_t index, const PdfError& error) {
  raise_pdf_error(fmt::format("Failed to get page {}: ", index), error);
}

}  // namespace

py::object get_page(py::handle self, py::handle index_arg) {
  const PDFDocument& doc = *document(self).inner;
  auto index = arg<std::size_t>(index_arg, "index");
  auto page = doc.get_page_cached(index);
  // A page cached before the file changed is no longer the file's either.
  require_file_unchanged(doc, fmt::format("Failed to get page {}: ", index).c_str());
  if (!page) raise_page_error(index, page.error());
  return wrap_page(std::move(*page), self);
}

py::list get_pages(py::handle self) {
  const PDFDocument& doc = *document(self).inner;
  PageIterator pages = PDFPage::create_pages(doc);
  py::list out;
  for (std::size_t index = 0;; ++index) {
    std::optional<Result<PDFPage>> next = pages.next();
    if (!next) break;
    if (!*next) raise_page_error(index, next->error());
    out.append(wrap_page(std::make_shared<const PDFPage>(std::move(**next)), self));
  }
  return out;
}

// The members below read the file through lookups that answer a failure with a default (no
// count, no labels, no pages), so the changed file is asked for once they are done.

py::int_ page_count(const PyPDFDocument& self) {
  const std::size_t count = self.inner->page_count();
  require_file_unchanged(*self.inner, "Failed to get page count: ");
  return py::int_(count);
}

py::list get_page_labels(const PyPDFDocument& self) {
  Result<PageLabels> labels = self.inner->get_page_labels();
  constexpr const char* kFailed = "Failed to get page labels: ";
  std::vector<std::string> texts;
  if (labels) {
    // One label per page of the page list, which get_pages() and get_page() give too.
    while (std::optional<std::string> label = labels->next()) texts.push_back(std::move(*label));
  }
  require_file_unchanged(*self.inner, kFailed);
  if (!labels) raise_pdf_error(kFailed, labels.error());
  py::list out;
  for (const std::string& text : texts) out.append(text_to_py(text));
  return out;
}

py::list page_mediaboxes(const PyPDFDocument& self) {
  Result<std::vector<Rect>> boxes = self.inner->page_mediaboxes();
  require_file_unchanged(*self.inner, "Failed to get mediaboxes: ");
  if (!boxes) raise_pdf_error("Failed to get mediaboxes: ", boxes.error());
  py::list out;
  for (const Rect& box : *boxes) out.append(rect_to_py(box));
  return out;
}

}  // namespace kordune::python::document_members
