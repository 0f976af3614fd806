// async_runtime_poc, extract_pages_async and extract_pages_async_from_document. They keep the
// interpreter lock throughout: they only start streams, whose work runs on the streams' threads.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/api/extract_pages.h"
#include "core/api/page_stream.h"
#include "python/async_page_stream.h"
#include "python/detail/args.h"
#include "python/detail/async_runtime.h"
#include "python/detail/errors.h"
#include "python/detail/pdf_input.h"
#include "python/detail/stream_exit_hook.h"
#include "python/py_document.h"
#include "python/py_la_params.h"

namespace kordune::python {
namespace {

// Shared by both extraction functions, so a failure to set up the stream reads the same whether
// the pages come from bytes or from an open document. Argument errors are raised elsewhere and do
// not carry it.
constexpr const char* kFailed = "Failed to extract pages: ";

// The options after `password`, converted in signature order.
ExtractOptions options_from(std::string password, py::handle page_numbers, py::handle maxpages,
                            py::handle caching, py::handle laparams) {
  ExtractOptions options;
  options.password = std::move(password);
  // The optional keeps "no selection" apart from an empty list of pages. The elements are
  // unsigned, so there is no value for a page counted from the end.
  options.page_numbers = arg<std::optional<std::vector<std::size_t>>>(page_numbers, "page_numbers");
  options.maxpages = arg<std::size_t>(maxpages, "maxpages");
  options.caching = arg<bool>(caching, "caching");
  options.laparams = laparams_arg(laparams, "laparams");
  return options;
}

py::object async_runtime_poc() { return resolve_on_runtime(running_loop(), py::int_(42)); }

py::object extract_pages_async(py::object data, py::object password, py::object page_numbers,
                               py::object maxpages, py::object caching, py::object laparams) {
  // The password is converted while this call's arguments are built, hence before anything inside
  // options_from; the others go in as plain handles and are converted there.
  ExtractOptions options = options_from(arg<std::string>(password, "password"), page_numbers,
                                        maxpages, caching, laparams);
  // Asked for after the arguments have been converted, so a call that fails on them never gets
  // here, and before the stream is made, so no stream exists without the request.
  ensure_stream_exit_hook();
  // Declared outside the block because it has to outlive `input`.
  Result<PageStream> stream;
  {
    // The caller's buffer is let go when this block ends: the stream reads its own copy.
    PdfInput input = PdfInput::from_py(data);
    // The span points into `input`, so it may only be used inside this block.
    stream = extract_pages_stream(input.bytes().span(), options);
  }
  if (!stream) raise_pdf_error(kFailed, stream.error());
  return start_async_page_stream(std::move(*stream));
}

py::object extract_pages_async_from_document(py::object doc, py::object page_numbers,
                                             py::object maxpages, py::object caching,
                                             py::object laparams) {
  // `doc` is declared as py::object, which pybind11 accepts for any value, so its type is checked
  // here. This comes before the options are converted: with a wrong `doc` and a wrong `maxpages`,
  // the error is about `doc`.
  const PDFDocument::Ptr* document = core_document_of(doc);
  if (document == nullptr) {
    raise_type("argument 'doc': '" + type_name_of(doc) +
               "' object cannot be converted to 'PDFDocument'");
  }
  ExtractOptions options = options_from("", page_numbers, maxpages, caching, laparams);
  ensure_stream_exit_hook();
  // The stream shares the document as it is: no second opening, so its password plays no part.
  Result<PageStream> stream = extract_pages_stream_from_doc(*document, options);
  if (!stream) raise_pdf_error(kFailed, stream.error());
  return start_async_page_stream(std::move(*stream));
}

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

void add_async_page_stream(ModuleBuilder& builder) {
  add_async_page_stream_class(builder);
  builder.def("async_runtime_poc", &async_runtime_poc, kPocDoc);
  // No argument is marked keyword-only, so callers may pass them all by position and their order
  // is part of the interface.
  builder.def("extract_pages_async", &extract_pages_async, kExtractDoc, py::arg("data"),
              py::arg("password") = "", py::arg("page_numbers") = py::none(),
              py::arg("maxpages") = 0, py::arg("caching") = true,
              py::arg("laparams") = py::none());
  builder.def("extract_pages_async_from_document", &extract_pages_async_from_document,
              kFromDocumentDoc, py::arg("doc"), py::arg("page_numbers") = py::none(),
              py::arg("maxpages") = 0, py::arg("caching") = true,
              py::arg("laparams") = py::none());
}

}  // namespace kordune::python
