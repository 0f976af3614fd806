// The whole-document extraction functions. Each converts its arguments and opens the document
// holding the interpreter lock, runs the engine's driver without it, and converts the result
// back: text as a str, pages as LTPage objects that convert their children only when iterated.
#include "python/api/extract_functions.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/api/extract_images.h"
#include "core/api/extract_pages.h"
#include "core/api/extract_text.h"
#include "core/document/pdf_document.h"
#include "python/api/extract_args.h"
#include "python/document/checks.h"
#include "python/layout/page.h"
#include "python/values/blocking_call.h"
#include "python/values/errors.h"
#include "python/values/pdf_file.h"
#include "python/values/pdf_input.h"

namespace kordune::python {
namespace {

using Args = PyObject* const*;

enum class Road { Text, Pages, Images };

// Runs the road's driver over `doc` and converts its result; the document is let go before the
// result is converted.
py::object run_driver(Road road, PDFDocument::Ptr doc, const ExtractOptions& options,
                      const std::string& output_dir) {
  const char* prefix = road == Road::Text ? "Failed to extract text: " : "Failed to extract pages: ";
  require_catalog(*doc, prefix);
  // Everything the drivers read was converted above, and their worker threads never call into
  // Python; a buffer the document borrowed stays acquired through `doc`.
  if (road == Road::Text) {
    Result<std::string> text =
        run_blocking_call(prefix, [&] { return extract_text_with_document(doc, options); });
    doc.reset();
    if (!text) raise_pdf_error(prefix, text.error());
    return py::str(*text);
  }
  Result<std::vector<LTPage>> pages = run_blocking_call(prefix, [&] {
    return road == Road::Pages
               ? extract_pages_with_document(doc, options)
               : extract_pages_with_images_with_document(doc, options, output_dir);
  });
  doc.reset();
  if (!pages) raise_pdf_error(prefix, pages.error());
  return pages_to_py(std::move(*pages));
}

PDFDocument::Ptr opened_or_raise(Result<PDFDocument::Ptr> opened) {
  if (!opened) raise_pdf_error("Failed to parse PDF: ", opened.error());
  return std::move(*opened);
}

// The bound arguments of one call: the input (`data` or `path`), then `output_dir` on the
// image roads, then the selection's five parameters.
struct BoundArgs {
  std::array<PyObject*, 7> slots{};
  std::size_t lead = 1;

  PyObject* input() const { return slots[0]; }
  std::span<PyObject* const> selection() const {
    return std::span<PyObject* const>(slots).subspan(lead, 5);
  }
};

BoundArgs bind_road(Road road, const char* function, const char* input, Args args,
                    Py_ssize_t nargs, PyObject* kwnames) {
  BoundArgs bound;
  bound.lead = road == Road::Images ? 2 : 1;
  std::array<const char*, 7> names = {input, "output_dir", "password", "page_numbers",
                                      "maxpages", "caching", "laparams"};
  std::span<const char* const> used(names);
  if (road != Road::Images) {
    std::copy(names.begin() + 2, names.end(), names.begin() + 1);
    used = used.first(6);
  }
  bind_fast_args(function, args, nargs, kwnames, used, bound.lead,
                 std::span<PyObject*>(bound.slots).first(used.size()));
  return bound;
}

// extract_text, extract_pages and extract_pages_with_images: the document read from a buffer.
py::object bytes_road(Road road, const char* function, Args args, Py_ssize_t nargs,
                      PyObject* kwnames) {
  const BoundArgs bound = bind_road(road, function, "data", args, nargs, kwnames);
  const std::string output_dir =
      road == Road::Images ? fs_path_arg(bound.slots[1], "output_dir") : std::string();
  ExtractOptions options = extract_options(selection_args(bound.selection()));
  PdfInput input = PdfInput::from_py(bound.input());
  // A borrowed buffer is parsed in place; an owned copy is handed over without another copy.
  PDFDocument::Ptr doc = opened_or_raise(PDFDocument::new_from_bytes_with_cache(
      std::move(input).take_bytes(), options.password, cache_capacity(options.caching)));
  return run_driver(road, std::move(doc), options, output_dir);
}

// The _from_path forms: the document read from the file mapped into memory.
py::object path_road(Road road, const char* function, Args args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  const BoundArgs bound = bind_road(road, function, "path", args, nargs, kwnames);
  const std::string path = fs_path_arg(bound.input(), "path");
  const std::string output_dir =
      road == Road::Images ? fs_path_arg(bound.slots[1], "output_dir") : std::string();
  SelectionArgs selection = selection_args(bound.selection());
  // The map belongs to the document from here and goes with it at the end of the call.
  PDFDocument::Ptr doc = opened_or_raise(PDFDocument::new_from_mmap_with_cache(
      map_pdf_file(path), selection.password, cache_capacity(selection.caching)));
  // The layout parameters are read only once the document is open.
  ExtractOptions options = extract_options(std::move(selection));
  return run_driver(road, std::move(doc), options, output_dir);
}

template <Road road, bool from_path>
PyObject* extraction_function(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  constexpr const char* kFunctions[2][3] = {
      {"extract_text", "extract_pages", "extract_pages_with_images"},
      {"extract_text_from_path", "extract_pages_from_path",
       "extract_pages_with_images_from_path"}};
  const char* name = kFunctions[from_path][static_cast<int>(road)];
  return guarded([&]() -> py::object {
    return from_path ? path_road(road, name, args, nargs, kwnames)
                     : bytes_road(road, name, args, nargs, kwnames);
  });
}

#define KD_SELECTION_PARAMS "password=\"\", page_numbers=None, maxpages=0, caching=True, laparams=None"

constexpr const char* kExtractTextDoc =
    "extract_text(data, " KD_SELECTION_PARAMS ")\n--\n\nExtract text from PDF bytes.";
constexpr const char* kExtractTextFromPathDoc =
    "extract_text_from_path(path, " KD_SELECTION_PARAMS ")\n--\n\n"
    "Extract text from a PDF file path using memory-mapped I/O.";
constexpr const char* kExtractPagesDoc =
    "extract_pages(data, " KD_SELECTION_PARAMS ")\n--\n\nExtract pages (layout) from PDF bytes.";
constexpr const char* kExtractPagesFromPathDoc =
    "extract_pages_from_path(path, " KD_SELECTION_PARAMS ")\n--\n\n"
    "Extract pages (layout) from a PDF file path using memory-mapped I/O.";
constexpr const char* kExtractImagesDoc =
    "extract_pages_with_images(data, output_dir, " KD_SELECTION_PARAMS ")\n--\n\n"
    "Extract pages (layout) from PDF bytes while exporting images.";
constexpr const char* kExtractImagesFromPathDoc =
    "extract_pages_with_images_from_path(path, output_dir, " KD_SELECTION_PARAMS ")\n--\n\n"
    "Extract pages (layout) from a PDF file path while exporting images.";

#undef KD_SELECTION_PARAMS

}  // namespace

py::list pages_to_py(std::vector<LTPage> pages) {
  py::list out(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) out[i] = ltpage_to_py(std::move(pages[i]));
  return out;
}

void add_extraction_functions(ModuleBuilder& builder) {
  builder.def_fastcall("extract_text", &extraction_function<Road::Text, false>, kExtractTextDoc);
  builder.def_fastcall("extract_text_from_path", &extraction_function<Road::Text, true>,
                       kExtractTextFromPathDoc);
  builder.def_fastcall("extract_pages", &extraction_function<Road::Pages, false>,
                       kExtractPagesDoc);
  builder.def_fastcall("extract_pages_from_path", &extraction_function<Road::Pages, true>,
                       kExtractPagesFromPathDoc);
  builder.def_fastcall("extract_pages_with_images", &extraction_function<Road::Images, false>,
                       kExtractImagesDoc);
  builder.def_fastcall("extract_pages_with_images_from_path",
                       &extraction_function<Road::Images, true>, kExtractImagesFromPathDoc);
}

}  // namespace kordune::python
