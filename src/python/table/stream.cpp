#include "python/table/stream.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/api/call_scope.h"
#include "python/document/checks.h"
#include "python/table/params.h"
#include "python/table/values.h"
#include "python/values/args.h"
#include "python/values/blocking_call.h"
#include "python/values/errors.h"
#include "python/values/page_selection_args.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

// Holds the object's exclusive borrow for one step.
class StepBorrow {
 public:
  explicit StepBorrow(PyTableStream& self) : self_(self) {
    if (self_.borrowed.exchange(true)) {
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
      throw py::error_already_set();
    }
  }
  ~StepBorrow() { self_.borrowed.store(false); }
  StepBorrow(const StepBorrow&) = delete;
  StepBorrow& operator=(const StepBorrow&) = delete;

 private:
  PyTableStream& self_;
};

// Ends `stream`'s life in a forked child without its destructor, which would tell the parent's
// workers to stop through a lock one of them may have held at the fork: what it holds stays
// allocated, as the memory of the parent's threads does.
void leave_in_parent(std::optional<TableStream>& stream) noexcept {
  new (&stream) std::optional<TableStream>();
}

// Ends a stream whose step a signal handler interrupted: its workers stop and are waited for,
// without the interpreter lock, and the pages they computed ahead go with it. In a child that
// the handler forked first, the workers are the parent's: the stream is left to them.
void close_interrupted(const PyTableStream& self, std::optional<TableStream>& stream) {
  if (self.foreign()) {
    leave_in_parent(stream);
    return;
  }
  WithoutInterpreterLock unlocked;
  stream->stop_and_join();
  stream.reset();
}

py::object next_item(PyTableStream& self) {
  // Before the borrow and the holder's lock, which a thread of the parent may have held.
  if (self.foreign()) {
    PyErr_SetString(PyExc_RuntimeError, kTableStreamOfParentProcess);
    throw py::error_already_set();
  }
  StepBorrow borrow(self);
  std::optional<TableStream> stream;
  {
    std::lock_guard lock(self.mutex);
    stream = std::exchange(self.stream, std::nullopt);
  }
  if (!stream) raise_value("table stream closed");
  std::optional<TableStream::Entry> entry;
  try {
    // The stream is out of the holder, so no lock is held while this waits for the workers,
    // which never call into Python. A step is a call the exit hook stops.
    entry = run_blocking_call(kExtractTablesFailed, [&] {
      const CallStopHook stop = CallStopHook::attach_to_current_call([&] { stream->cancel(); });
      return stream->next();
    });
  } catch (py::error_already_set&) {
    // A signal handler raised while the step waited, or the exit hook stopped it: the stream,
    // with the pages it computed ahead, stays out of the holder (closed).
    close_interrupted(self, stream);
    throw;
  } catch (...) {
    // In a child that a signal handler forked while the step waited, the step's work stayed in
    // the parent: RuntimeError "the call's work was left behind ...".
    if (self.foreign()) leave_in_parent(stream);
    throw;
  }
  if (!entry) {
    std::lock_guard lock(self.mutex);
    self.stream = std::move(stream);
    throw py::stop_iteration();
  }
  if (!entry->result) {
    std::lock_guard lock(self.mutex);
    self.stream = std::move(stream);
    raise_pdf_error(kExtractTablesFailed, entry->result.error());
  }
  py::object item;
  try {
    item = py::make_tuple(py::int_(entry->page_index), page_tables_to_py(*entry->result));
    entry.reset();
    // A signal that came while the step waited or converted would have its handler run by the
    // interpreter once this returns, and the page would be lost with the stream going on. Run
    // it here instead: when it raises, the page is not delivered and the stream is closed. A
    // signal that comes after this check still costs the page; no code of a callee can close
    // that last gap.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  } catch (py::error_already_set&) {
    close_interrupted(self, stream);
    throw;
  }
  std::lock_guard lock(self.mutex);
  self.stream = std::move(stream);
  return item;
}

std::unique_ptr<PyTableStream> start_stream(py::object doc_arg, py::object geometries,
                                            py::object table_settings, py::object laparams_arg,
                                            py::object page_numbers_value,
                                            py::object maxpages_value,
                                            py::object caching_arg) {
  PDFDocument::Ptr doc = document_arg(doc_arg, "doc");
  check_laparams_arg(laparams_arg, "laparams");
  auto page_numbers = page_numbers_arg(page_numbers_value);
  const auto maxpages = maxpages_arg(maxpages_value);
  const auto caching = arg<bool>(caching_arg, "caching");
  table::TableSettings settings = parse_table_settings(table_settings);
  std::vector<table::PageGeometry> parsed = parse_page_geometries(geometries);
  ExtractOptions options;
  options.laparams = laparams_of(laparams_arg);
  options.page_numbers = std::move(page_numbers);
  options.maxpages = maxpages;
  options.caching = caching;
  require_catalog(*doc, kExtractTablesFailed);
  // Starting checks the geometries and spawns the producer; it waits for no page.
  Result<TableStream> stream = extract_tables_stream_from_doc_with_geometries(
      std::move(doc), options, std::move(settings), std::move(parsed));
  if (!stream) raise_pdf_error(kExtractTablesFailed, stream.error());
  return std::make_unique<PyTableStream>(std::move(*stream));
}

constexpr const char* kStreamDoc =
    "extract_tables_stream_from_document(doc, geometries, table_settings=None, laparams=None, "
    "page_numbers=None, maxpages=0, caching=True)\n--\n\n"
    "Extract tables as a blocking stream from an existing PDFDocument.";

}  // namespace

PyTableStream::~PyTableStream() {
  if (foreign()) leave_in_parent(stream);
}

void add_table_stream(ModuleBuilder& builder) {
  py::class_<PyTableStream> cls(builder.module(), "PyTableStream", py::is_final(),
                                "Tables of a document, page by page, from worker threads.");
  cls.def(
      "__iter__",
      [](py::object self) {
        value_of<PyTableStream>(self);
        return self;
      },
      "__iter__(self)\n--\n\n");
  cls.def("__next__", &next_item, "__next__(self)\n--\n\n");
  builder.add_class(cls);
  builder.def("extract_tables_stream_from_document", &start_stream, kStreamDoc, py::arg("doc"),
              py::arg("geometries"), py::arg("table_settings") = py::none(),
              py::arg("laparams") = py::none(), py::arg("page_numbers") = py::none(),
              py::arg("maxpages") = 0, py::arg("caching") = true);
}

}  // namespace kordune::python
