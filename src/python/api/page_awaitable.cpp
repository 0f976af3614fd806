#include "python/api/page_awaitable.h"

#include <optional>
#include <utility>

#include "python/api/page_claim.h"
#include "python/layout/page.h"
#include "python/values/errors.h"

namespace kordune::python {

namespace {

using Step = PyPageAwaitable::Step;

[[noreturn]] void raise_object(py::handle exception) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

[[noreturn]] void raise_type(PyObject* type) {
  PyErr_SetNone(type);
  throw py::error_already_set();
}

// Ends the await with `value`, as a generator returns it.
[[noreturn]] void return_value(const py::object& value) {
  PyObject* stop = PyObject_CallOneArg(PyExc_StopIteration, value.ptr());
  if (!stop) throw py::error_already_set();
  PyErr_SetObject(PyExc_StopIteration, stop);
  Py_DECREF(stop);
  throw py::error_already_set();
}

py::object cancelled_error_type() {
  return py::module_::import("asyncio").attr("CancelledError");
}

// The exception object of a failed page: ValueError "Failed to extract pages: ...".
py::object failed_page_error(const PdfError& error) {
  try {
    raise_pdf_error(kExtractPagesFailed, error);
  } catch (py::builtin_exception& raised) {
    raised.set_error();
  }
  return py::error_already_set().value();
}

// Raises what interrupted the stream for an awaitable that no longer waited, once; the stream
// closes.
void raise_if_interrupted(AsyncPageSource& source) {
  py::handle interrupted = source.interrupted.get();
  if (!interrupted) return;
  const py::object failure = py::reinterpret_borrow<py::object>(interrupted);
  source.interrupted.reset();
  source.close();
  raise_object(failure);
}

// `exception` ends the await: a cancellation leaves the entry in the stream; anything else
// reaches the awaiting code and closes the stream.
[[noreturn]] void end_with(PyPageAwaitable& awaitable, const py::object& exception) {
  const bool keeps_stream = py::isinstance(exception, cancelled_error_type()) ||
                            PyErr_GivenExceptionMatches(exception.ptr(), PyExc_GeneratorExit);
  if (awaitable.step == Step::kWaiting) {
    awaitable.claim->abandon(!keeps_stream);
    if (!keeps_stream) awaitable.source->close();
  }
  awaitable.step = Step::kFinished;
  raise_object(exception);
}

void start(PyPageAwaitable& awaitable) {
  awaitable.step = Step::kFinished;  // until the claim is in line
  if (awaitable.cancelled) raise_object(cancelled_error_type()());
  AsyncPageSource& source = *awaitable.source;
  raise_if_interrupted(source);
  if (source.done.load()) raise_type(PyExc_StopAsyncIteration);
  auto claim = std::make_shared<PageClaim>(awaitable.source, awaitable.loop, awaitable.wakeup);
  awaitable.wait_iter = awaitable.wakeup.attr("__await__")();
  awaitable.claim = claim;
  awaitable.step = Step::kWaiting;
  source.queue.wait(std::move(claim));  // may be served at once, on this thread
}

// The task resumed after its wake-up: the entry leaves the stream now.
[[noreturn]] void take_entry(PyPageAwaitable& awaitable) {
  if (awaitable.cancelled) end_with(awaitable, cancelled_error_type()());
  AsyncPageSource& source = *awaitable.source;
  PageClaim& claim = *awaitable.claim;
  awaitable.step = Step::kFinished;
  const py::object failure = claim.take_failure();
  std::optional<std::optional<PageResult>> taken = claim.take();
  if (failure) {
    source.close();
    raise_object(failure);
  }
  if (!taken) {
    // Woken without its turn; never expected, but a clear error beats waiting for ever.
    claim.abandon(true);
    source.close();
    throw py::value_error("page stream woken out of turn");
  }
  if (!*taken) {
    source.done.store(true);
    raise_type(PyExc_StopAsyncIteration);
  }
  PageResult& result = **taken;
  if (!result) {
    source.close();
    raise_object(failed_page_error(result.error()));
  }
  py::object page;
  try {
    page = ltpage_to_py(std::move(*result));
  } catch (py::error_already_set&) {
    source.close();  // no memory: the page is gone, and the reader learns of it
    throw;
  }
  return_value(page);
}

py::object advance(py::handle self) {
  PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  if (awaitable.step == Step::kFinished) {
    throw py::value_error("cannot reuse an awaited __anext__");
  }
  if (awaitable.step == Step::kFresh) start(awaitable);
  PyObject* yielded = PyIter_Next(awaitable.wait_iter.ptr());
  if (yielded) return py::reinterpret_steal<py::object>(yielded);
  if (PyErr_Occurred()) end_with(awaitable, py::error_already_set().value());
  take_entry(awaitable);
}

py::object throw_in(py::handle self, py::handle type, py::handle value, py::handle traceback) {
  PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  py::object exception;
  if (PyExceptionInstance_Check(type.ptr())) {
    exception = py::reinterpret_borrow<py::object>(type);
  } else if (PyExceptionInstance_Check(value.ptr())) {
    exception = py::reinterpret_borrow<py::object>(value);
  } else if (PyExceptionClass_Check(type.ptr())) {
    exception = value.is_none() ? type() : type(value);
  } else {
    throw py::type_error("exceptions must be classes or instances deriving from BaseException");
  }
  if (!traceback.is_none()) PyException_SetTraceback(exception.ptr(), traceback.ptr());
  end_with(awaitable, exception);
}

void close(py::handle self) {
  PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  if (awaitable.step == Step::kWaiting) awaitable.claim->abandon(false);
  awaitable.step = Step::kFinished;
}

// As Future.cancel: a task awaiting this wakes with CancelledError, and the page stays.
bool cancel(py::handle self) {
  PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  if (awaitable.step == Step::kFinished || awaitable.cancelled) return false;
  awaitable.cancelled = true;
  if (awaitable.claim) awaitable.claim->abandon(false);
  awaitable.wakeup.attr("cancel")();
  return true;
}

constexpr const char* kAwaitableDoc = "The next page of an AsyncPageStream, once awaited.";

}  // namespace

PyPageAwaitable::PyPageAwaitable(std::shared_ptr<AsyncPageSource> source_in, py::object loop_in)
    : source(std::move(source_in)),
      loop(std::move(loop_in)),
      wakeup(loop.attr("create_future")()) {}

PyPageAwaitable::~PyPageAwaitable() {
  if (!claim) return;
  py::error_scope keep;  // a pending exception survives the release
  try {
    claim->abandon(false);
  } catch (...) {
    // No memory to put the entry back: it is dropped with the awaitable.
  }
}

int PyPageAwaitable::traverse(visitproc visit, void* arg) const {
  Py_VISIT(loop.ptr());
  Py_VISIT(wakeup.ptr());
  Py_VISIT(wait_iter.ptr());
  return 0;
}

void PyPageAwaitable::clear() {
  if (claim) claim->abandon(false);
  step = Step::kFinished;
  py::object dropped[] = {std::move(loop), std::move(wakeup), std::move(wait_iter)};
}

void add_page_awaitable_class(ModuleBuilder& builder) {
  py::class_<PyPageAwaitable> cls(builder.module(), "AsyncPageAwaitable",
                                  gc_support<PyPageAwaitable>(), py::is_final(), kAwaitableDoc);
  const auto self_of = [](py::object self) {
    value_of<PyPageAwaitable>(self);
    return self;
  };
  cls.def("__await__", self_of, "__await__(self)\n--\n\n");
  cls.def("__iter__", self_of, "__iter__(self)\n--\n\n");
  cls.def("__next__", &advance, "__next__(self)\n--\n\n");
  cls.def(
      "send", [](py::handle self, py::handle) { return advance(self); }, py::arg("value"),
      "send(self, value)\n--\n\n");
  cls.def("throw", &throw_in, py::arg("typ"), py::arg("val") = py::none(),
          py::arg("tb") = py::none(), "throw(self, typ, val=None, tb=None)\n--\n\n");
  cls.def("close", &close, "close(self)\n--\n\n");
  cls.def("cancel", &cancel, "cancel(self)\n--\n\n");
  builder.add_hidden_class(std::move(cls));
}

py::object make_page_awaitable(std::shared_ptr<AsyncPageSource> source, py::object loop) {
  return py::cast(std::make_unique<PyPageAwaitable>(std::move(source), std::move(loop)));
}

}  // namespace kordune::python
