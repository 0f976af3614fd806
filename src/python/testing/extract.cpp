// Testing hooks for the extraction functions: the engine's text driver called directly (the
// reference the Python functions are compared with) and page streams left half read, for the
// test of what happens to stream threads when the interpreter exits, and the counts of the
// process's worker threads and calls.
#include <memory>
#include <string>

#include "core/api/extract_pages.h"
#include "core/api/extract_text.h"
#include "core/api/call_scope.h"
#include "core/api/stream_registry.h"
#include "core/api/worker_budget.h"
#include "core/api/worker_threads.h"
#include "core/document/pdf_document.h"
#include "python/values/errors.h"
#include "python/values/pdf_input.h"
#include "python/testing/testing.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python::testing {
namespace {

// The text of the file at `path` through the engine alone (no Python input handling), with
// `threads` workers.
py::str core_extract_text(const std::string& path, const std::string& password,
                          std::size_t threads) {
  Result<PDFDocument::Ptr> doc = PDFDocument::open_path(path, password, cache_capacity(true));
  if (!doc) raise_pdf_error("Failed to parse PDF: ", doc.error());
  Result<std::string> text;
  {
    WithoutInterpreterLock unlocked;
    text = extract_text_with_document(*doc, ExtractOptions(), threads);
  }
  if (!text) raise_pdf_error("Failed to extract text: ", text.error());
  return py::str(*text);
}

// A page stream over `data` after `read` pages were taken from it, held by the capsule (whose
// release drops the stream, which cancels its workers).
py::capsule start_page_stream(py::handle data, std::size_t read) {
  PdfInput input = PdfInput::from_py(data);
  Result<PageStream> stream = extract_pages_stream(input.bytes().span(), std::nullopt);
  if (!stream) raise_pdf_error("Failed to extract pages: ", stream.error());
  auto held = std::make_unique<PageStream>(std::move(*stream));
  {
    WithoutInterpreterLock unlocked;
    for (std::size_t i = 0; i < read; ++i) {
      if (!held->next()) break;
    }
  }
  return py::capsule(held.release(), "kordune.PageStream",
                     [](void* stream) { delete static_cast<PageStream*>(stream); });
}

}  // namespace

void add_extract_hooks(py::module_& hooks) {
  hooks.def("core_extract_text", &core_extract_text, py::arg("path"), py::arg("password") = "",
            py::arg("threads") = 1);
  hooks.def("start_page_stream", &start_page_stream, py::arg("data"), py::arg("read") = 1);
  hooks.def("live_stream_threads", [] { return StreamRegistry::instance().live_count(); });
  hooks.def("worker_threads_in_use", [] { return WorkerBudget::process().in_use(); });
  hooks.def("worker_threads_peak", [] { return WorkerBudget::process().peak(); });
  hooks.def("worker_thread_budget", [] { return WorkerBudget::process().limit(); });
  hooks.def("running_calls", [] { return running_call_count(); });
  hooks.def("pool_threads", [] { return WorkerThreads::process().threads(); });
  hooks.def("idle_pool_threads", [] { return WorkerThreads::process().idle(); });
}

}  // namespace kordune::python::testing
