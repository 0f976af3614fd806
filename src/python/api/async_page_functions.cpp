// async_runtime_poc, extract_pages_async and extract_pages_async_from_document. They keep the
// interpreter lock throughout: they only start streams, whose work runs on the streams' threads.
#include <array>
#include <span>
#include <string>
#include <utility>

#include "core/api/extract_pages.h"
#include "core/api/page_stream.h"
#include "python/api/async_page_stream.h"
#include "python/api/async_runtime.h"
#include "python/api/extract_args.h"
#include "python/document/checks.h"
#include "python/document/pdf_document.h"
#include "python/values/args.h"
#include "python/values/errors.h"
#include "python/values/pdf_input.h"

namespace kordune::python {
namespace {

using Args = PyObject* const*;

// Tries the path from a runtime thread back to the event loop without any document. It must be
// called while a loop runs on this thread, as running_loop() raises asyncio's error otherwise.
PyObject* async_runtime_poc(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    bind_args<0>("async_runtime_poc", {}, 0, args, nargs, kwnames);
    return resolve_on_runtime(running_loop(), py::int_(42));
  });
}

// Opening the document and checking its catalog happen during this call, so their errors are
// raised here rather than from the first await. Page results come later, through the stream.
// Neither this function nor start_async_page_stream calls running_loop(); __anext__ does.
PyObject* extract_pages_async(PyObject*, Args args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&]() -> py::object {
    const auto slots = bind_args<6>(
        "extract_pages_async",
        {"data", "password", "page_numbers", "maxpages", "caching", "laparams"}, 1, args, nargs,
        kwnames);
    // Dropping data leaves password, page_numbers, maxpages, caching, laparams, the order
    // selection_args gets from both extraction functions.
    ExtractOptions options =
        extract_options(selection_args(std::span<PyObject* const>(slots).subspan(1)));
    // The stream reads a copy of its own, so the caller's buffer is let go right away.
    Result<PDFDocument::Ptr> doc = [&] {
      // Lives only until the lambda returns, so the span taken from it must not be used after
      // that.
      PdfInput input = PdfInput::from_py(slots[0]);
      return open_page_stream_copy(input.bytes().span(), options);
    }();
    if (!doc) raise_pdf_error(kExtractPagesFailed, doc.error());
    require_catalog(**doc, kExtractPagesFailed);
    // Hands over this function's pointer to the document; doc must not be used below.
    Result<PageStream> stream = extract_pages_stream_from_doc(std::move(*doc), options);
    if (!stream) raise_pdf_error(kExtractPagesFailed, stream.error());
    return start_async_page_stream(std::move(*stream));
  });
}

// Differs from extract_pages_async in where the document comes from: the caller's object is used,
// so nothing is opened or copied from bytes here.
PyObject* extract_pages_async_from_document(PyObject*, Args args, Py_ssize_t nargs,
                                            PyObject* kwnames) {
  return guarded([&]() -> py::object {
    const auto slots =
        bind_args<5>("extract_pages_async_from_document",
                     {"doc", "page_numbers", "maxpages", "caching", "laparams"}, 1, args, nargs,
                     kwnames);
    const PDFDocument::Ptr* doc = core_document_of(slots[0]);
    if (doc == nullptr) raise_expected("PDFDocument", slots[0], "doc");
    // No password slot: the document is used as it was opened.
    const std::array<PyObject*, 5> selection = {nullptr, slots[1], slots[2], slots[3], slots[4]};
    ExtractOptions options = extract_options(selection_args(selection));
    require_catalog(**doc, kExtractPagesFailed);
    // Passes the pointer without moving it, because it belongs to the caller's Python object,
    // which must stay usable.
    Result<PageStream> stream = extract_pages_stream_from_doc(*doc, options);
    if (!stream) raise_pdf_error(kExtractPagesFailed, stream.error());
    return start_async_page_stream(std::move(*stream));
  });
}

// CPython takes the part before the "--" line as the function's text signature and shows the rest
// as its documentation. Names and defaults are written by hand, so a change to the names given to
// bind_args must be repeated here.
constexpr const char* kPocDoc =
    "async_runtime_poc()\n--\n\n"
    "Sanity check of the async run time: an awaitable that resolves to 42.";
constexpr const char* kExtractDoc =
    "extract_pages_async(data, password=\"\", page_numbers=None, maxpages=0, caching=True, "
    "laparams=None)\n--\n\n"
    "Extract pages asynchronously from PDF bytes.";
constexpr const char* kFromDocumentDoc =
    "extract_pages_async_from_document(doc, page_numbers=None, maxpages=0, caching=True, "
    "laparams=None)\n--\n\n"
    "Extract pages asynchronously from an existing PDFDocument.";

}  // namespace

// The class comes first; the three functions are then added under the same names that they pass to
// bind_args.
void add_async_page_stream(ModuleBuilder& builder) {
  add_async_page_stream_class(builder);
  builder.def_fastcall("async_runtime_poc", &async_runtime_poc, kPocDoc);
  builder.def_fastcall("extract_pages_async", &extract_pages_async, kExtractDoc);
  builder.def_fastcall("extract_pages_async_from_document", &extract_pages_async_from_document,
                       kFromDocumentDoc);
}

}  // namespace kordune::python
