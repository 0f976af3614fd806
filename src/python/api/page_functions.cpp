// process_page and process_pages: layout of pages of a document that Python has opened.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/api/extract_pages.h"
#include "core/api/page_processing.h"
#include "core/arena/page_arena.h"
#include "core/converter/base/pdf_page_aggregator.h"
#include "core/interp/resource_manager.h"
#include "python/api/extract_args.h"
#include "python/api/extract_functions.h"
#include "python/document/checks.h"
#include "python/document/pdf_document.h"
#include "python/document/pdf_page.h"
#include "python/layout/page.h"
#include "python/values/blocking_call.h"
#include "python/values/errors.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

using Args = PyObject* const*;

// The bound value of an argument, or TypeError "argument '<name>': ..." naming what was expected.
template <BoundValue T>
T& bound_arg(py::handle value, const char* name) {
  try {
    return value_of<T>(value);
  } catch (py::builtin_exception& error) {
    raise_type(std::string("argument '") + name + "': " + error.what());
  } catch (py::error_already_set& error) {
    rethrow_for_argument(error, name);
  }
}

// The page to interpret: the Python page's parts, its content decoded through its own
// document, with no attributes or annotations of its own.
PDFPage page_from_parts(const PyPDFPage& page) {
  const PDFPage& core = *page.core;
  PDFPage out;
  out.pageid = core.pageid;
  out.label = core.label;
  out.mediabox = core.mediabox;
  out.cropbox = core.cropbox;
  out.bleedbox = core.bleedbox;
  out.trimbox = core.trimbox;
  out.artbox = core.artbox;
  out.rotate = core.rotate;
  out.resources = core.resources;
  out.contents = page.doc ? PDFPage::get_contents(core, *page.doc) : core.contents;
  out.user_unit = 1.0;
  return out;
}

py::object process_page(Args args, Py_ssize_t nargs, PyObject* kwnames) {
  auto slots = bind_args<3>("process_page", {"doc", "page", "laparams"}, 2, args, nargs, kwnames);
  PDFDocument::Ptr doc = bound_arg<PyPDFDocument>(slots[0], "doc").inner;
  const PyPDFPage& py_page = bound_arg<PyPDFPage>(slots[1], "page");
  const std::optional<LAParams> laparams =
      laparams_value(slots[2] ? py::handle(slots[2]) : py::none(), "laparams");
  PDFPage page = page_from_parts(py_page);

  std::optional<Result<LTPage>> result;
  {
    // Only engine values from here: the page parts were copied out above, and `doc` is shared.
    WithoutInterpreterLock unlocked;
    PDFResourceManager rsrcmgr = PDFResourceManager::with_caching(true);
    PageArena arena;
    // Without parameters the device records the page but analyses nothing.
    PDFPageAggregator device(laparams, static_cast<std::int32_t>(page.pageid), arena.context());
    result.emplace(kordune::process_page(page, device, rsrcmgr, doc.get()));
  }
  doc.reset();
  // Content faults are absorbed while interpreting; what reaches here is a device that could not
  // record the page (a record limit), memory that ran out, or a mapped file that shrank.
  if (!*result) raise_pdf_error("Failed to process page: ", result->error());
  return ltpage_to_py(std::move(**result));
}

py::object process_pages(Args args, Py_ssize_t nargs, PyObject* kwnames) {
  auto slots = bind_args<2>("process_pages", {"doc", "laparams"}, 1, args, nargs, kwnames);
  PDFDocument::Ptr doc = bound_arg<PyPDFDocument>(slots[0], "doc").inner;
  ExtractOptions options;
  options.laparams = laparams_value(slots[1] ? py::handle(slots[1]) : py::none(), "laparams");
  // The pages are laid out from a second opening of the document's bytes, with the password
  // that opened `doc`.
  constexpr const char* kFailed = "Failed to process pages: ";
  require_catalog(*doc, kFailed);
  Result<std::vector<LTPage>> pages =
      run_blocking_call(kFailed, [&] { return extract_pages_with_document(doc, options); });
  doc.reset();
  if (!pages) raise_pdf_error(kFailed, pages.error());
  return pages_to_py(std::move(*pages));
}

PyObject* py_process_page(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] { return process_page(args, nargs, kwnames); });
}

PyObject* py_process_pages(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] { return process_pages(args, nargs, kwnames); });
}

constexpr const char* kProcessPageDoc =
    "process_page(doc, page, laparams=None)\n--\n\n"
    "Process a PDF page and return its layout.\n\n"
    "Args:\n"
    "    doc: PDFDocument instance\n"
    "    page: PDFPage to process\n"
    "    laparams: Layout analysis parameters\n\n"
    "Returns:\n"
    "    LTPage: with laparams, the text boxes of the layout analysis; without, the\n"
    "    characters and graphics as drawn";

constexpr const char* kProcessPagesDoc =
    "process_pages(doc, laparams=None)\n--\n\n"
    "Process all PDF pages and return their layouts.\n\n"
    "Args:\n"
    "    doc: PDFDocument instance\n"
    "    laparams: Layout analysis parameters\n"
    "Returns:\n"
    "    List of LTPage objects";

}  // namespace

void add_page_functions(ModuleBuilder& builder) {
  builder.def_fastcall("process_page", &py_process_page, kProcessPageDoc);
  builder.def_fastcall("process_pages", &py_process_pages, kProcessPagesDoc);
}

}  // namespace kordune::python
