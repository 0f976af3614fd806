// Page probes of the hidden testing submodule: a document's pages through the engine's page
// driver, as LTPage objects, for the tests that render real documents.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/api/extract_pages.h"
#include "python/detail/args.h"
#include "python/detail/errors.h"
#include "python/detail/testing_hooks.h"
#include "python/py_document.h"
#include "python/py_la_params.h"
#include "python/py_layout_page.h"

namespace kordune::python::testing {

void add_page_hooks(py::module_& hooks) {
  hooks.def(
      "layout_pages",
      [](py::handle document, py::handle page_numbers, py::handle laparams) {
        ExtractOptions options;
        options.page_numbers = arg<std::optional<std::vector<std::size_t>>>(page_numbers,
                                                                           "page_numbers");
        options.laparams = laparams_arg(laparams, "laparams");
        const PDFDocument::Ptr doc = value_of<PyPDFDocument>(document).inner;
        Result<std::vector<LTPage>> pages = [&] {
          // The driver's threads never call into Python.
          py::gil_scoped_release unlocked;
          return extract_pages_with_document(doc, options);
        }();
        if (!pages) raise_pdf_error("Failed to extract pages: ", pages.error());
        py::list out;
        for (LTPage& page : *pages) out.append(ltpage_to_py(std::move(page)));
        return out;
      },
      py::arg("document"), py::arg("page_numbers") = py::none(),
      py::arg("laparams") = py::none());
}

}  // namespace kordune::python::testing
