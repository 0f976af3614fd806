#include "python/api/page_awaitable.h"

#include <new>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/api/call_scope.h"
#include "core/utils/built_once.h"
#include "python/api/forked_loop_wake.h"
#include "python/api/page_claim.h"
#include "python/api/reading_loops.h"
#include "python/layout/page.h"
#include "python/values/blocking_call.h"
#include "python/values/errors.h"
#include "python/values/python_call.h"

namespace kordune::python {

namespace {

using Step = PyPageAwaitable::Step;

// The awaitables waiting for a page, under the interpreter lock: a forked child wakes those of
// its parent's streams, each of which then learns so, instead of waiting for good.
std::unordered_set<PyPageAwaitable*>& waiting_awaitables() {
  static constinit BuiltOnce<std::unordered_set<PyPageAwaitable*>> waiting("waiting awaitables");
  return waiting.get([] { return new std::unordered_set<PyPageAwaitable*>(); });
}

void set_step(PyPageAwaitable& awaitable, Step step) {
  if (step == Step::kWaiting) {
    waiting_awaitables().insert(&awaitable);
  } else if (awaitable.step == Step::kWaiting) {
    waiting_awaitables().erase(&awaitable);
  }
  awaitable.step = step;
}

// After os.fork() in the child (which may go on running the loop the fork was made in).
void wake_waiting_in_child() {
  std::vector<py::object> wakeups;
  try {
    for (PyPageAwaitable* awaitable : waiting_awaitables()) {
      if (awaitable->source->foreign()) wakeups.push_back(awaitable->wakeup);
    }
  } catch (const std::bad_alloc&) {
    // No memory for the list: those left out wait until their loop is closed.
  }
  for (const py::object& wakeup : wakeups) {
    try {
      if (!wakeup.attr("done")().cast<bool>()) wakeup.attr("set_result")(py::none());
    } catch (py::error_already_set&) {
      // A closed loop: no task resumes there.
    }
  }
}

[[noreturn]] void raise_object(py::handle exception) {
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
  throw py::error_already_set();
}

[[noreturn]] void raise_exception_type(PyObject* type) {
  PyErr_SetNone(type);
  throw py::error_already_set();
}

[[noreturn]] void raise_with(PyObject* type, const char* message) {
  PyErr_SetString(type, message);
  throw py::error_already_set();
}

// Ends the await with `value`, as a generator returns it; RuntimeError instead when the process
// is no longer the one that made `source` (see take_entry).
[[noreturn]] void return_value(const py::object& value, const AsyncPageSource& source) {
  PyObject* stop = PyObject_CallOneArg(PyExc_StopIteration, value.ptr());
  if (!stop) throw py::error_already_set();
  if (source.foreign()) {
    Py_DECREF(stop);
    raise_with(PyExc_RuntimeError, kStreamOfParentProcess);
  }
  PyErr_SetObject(PyExc_StopIteration, stop);
  Py_DECREF(stop);
  throw py::error_already_set();
}

py::object cancelled_error_type() {
  return py::module_::import("asyncio").attr("CancelledError");
}

// The task that `loop` runs now, or None.
py::object current_task_of(const py::object& loop) {
  return call_python_method(py::module_::import("asyncio"), "current_task", {loop});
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

// Gives up the claim of an awaitable that waited: its entry goes back to the stream (in a
// forked child, the parent's queue is left alone). An exception meant for it goes to the next
// __anext__ unless `drop_failure`.
void give_up_claim(PyPageAwaitable& awaitable, bool drop_failure) {
  if (!awaitable.claim) return;
  if (awaitable.source->foreign()) {
    awaitable.claim->release();
  } else {
    awaitable.claim->abandon(drop_failure);
  }
}

// The await ends for this awaitable alone: its claim is given up (its page stays in the
// stream), and the stream stays open.
[[noreturn]] void fail_alone(PyPageAwaitable& awaitable, const char* message) {
  if (awaitable.step == Step::kWaiting) give_up_claim(awaitable, false);
  set_step(awaitable, Step::kFinished);
  awaitable.exit_return.reset();
  raise_with(PyExc_RuntimeError, message);
}

// `exception` ends the await: a cancellation leaves the entry in the stream; anything else
// reaches the awaiting code and closes the stream.
[[noreturn]] void end_with(PyPageAwaitable& awaitable, const py::object& exception) {
  const bool keeps_stream = py::isinstance(exception, cancelled_error_type()) ||
                            PyErr_GivenExceptionMatches(exception.ptr(), PyExc_GeneratorExit);
  if (awaitable.step == Step::kWaiting) {
    give_up_claim(awaitable, !keeps_stream);
    if (!keeps_stream) awaitable.source->close();
  }
  set_step(awaitable, Step::kFinished);
  awaitable.exit_return.reset();
  raise_object(exception);
}

// The interpreter exits (the exit hook has run) and this is not the thread that runs the exit
// handlers: the await ends as a blocking call the hook stopped does, and the stream closes.
void end_if_stopped_at_exit(PyPageAwaitable& awaitable) {
  if (!calls_closed_to_this_thread()) return;
  AwaitedReturn awaited = std::move(awaitable.exit_return);
  if (!awaited.counted()) awaited = AwaitedReturn::expect();
  if (awaitable.step == Step::kWaiting) give_up_claim(awaitable, true);
  set_step(awaitable, Step::kFinished);
  awaitable.source->close();
  end_call_stopped_at_exit(kExtractPagesFailed, std::move(awaited));
}

void start(py::handle self, PyPageAwaitable& awaitable) {
  set_step(awaitable, Step::kFinished);  // until the claim is in line
  if (awaitable.cancelled) raise_object(cancelled_error_type()());
  AsyncPageSource& source = *awaitable.source;
  if (source.foreign()) {
    own_wake_up_of_this_threads_loop();
    raise_with(PyExc_RuntimeError, kStreamOfParentProcess);
  }
  end_if_stopped_at_exit(awaitable);
  raise_if_interrupted(source);
  if (source.done.load()) raise_exception_type(PyExc_StopAsyncIteration);
  // The awaitable belongs to the loop that first awaits it.
  py::object loop = running_loop();
  // Its wake-up must reach this process alone: the page is handed over through it.
  own_wake_up_of_running_loop(loop);
  note_reading_loop(loop);
  py::object task = current_task_of(loop);
  py::object wakeup = call_python_method(loop, "create_future");
  py::object wait_iter = call_python_method(wakeup, "__await__");
  // The calls above run Python code (a loop's create_future, a garbage collection), which may
  // fork: a child gets here with an awaitable that the fork hooks did not see waiting, and must
  // neither wait for its parent's queue nor take that queue's lock. No Python code runs from
  // this check until the claim is in line.
  if (source.foreign()) raise_with(PyExc_RuntimeError, kStreamOfParentProcess);
  auto claim = std::make_shared<PageClaim>(awaitable.source, loop, wakeup);
  awaitable.self = self.ptr();
  awaitable.loop = std::move(loop);
  awaitable.wakeup = std::move(wakeup);
  awaitable.wait_iter = std::move(wait_iter);
  awaitable.task = std::move(task);
  awaitable.claim = claim;
  set_step(awaitable, Step::kWaiting);
  source.queue.wait(std::move(claim));  // may be served at once, on this thread
}

// The task resumed after its wake-up: the entry leaves the stream now.
[[noreturn]] void take_entry(PyPageAwaitable& awaitable) {
  end_if_stopped_at_exit(awaitable);
  if (awaitable.cancelled) end_with(awaitable, cancelled_error_type()());
  AsyncPageSource& source = *awaitable.source;
  PageClaim& claim = *awaitable.claim;
  const py::object failure = claim.take_failure();
  std::optional<std::optional<PageResult>> taken = claim.take();
  if (!taken && claim.given_back()) {
    // Resumed by hand after its loop was closed: the page went back to the stream.
    fail_alone(awaitable, "the event loop awaiting this __anext__ was closed");
  }
  set_step(awaitable, Step::kFinished);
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
    raise_exception_type(PyExc_StopAsyncIteration);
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
    if (source.foreign()) raise_with(PyExc_RuntimeError, kStreamOfParentProcess);
    source.close();  // no memory: the page is gone, and the reader learns of it
    throw;
  }
  // Making the page, and the StopIteration that carries it, may run a garbage collection, and
  // so Python code, which may fork: the await is still under way, so the child is refused as
  // at any other moment of it, and the page stays its parent's.
  return_value(page, source);
}

py::object advance(py::handle self) {
  PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  if (awaitable.step == Step::kFinished) {
    throw py::value_error("cannot reuse an awaited __anext__");
  }
  const bool fresh = awaitable.step == Step::kFresh;
  if (fresh) start(self, awaitable);
  // Also after start(): a fork in the wake-up that serving the claim at once queued (a signal
  // handler or a garbage collection runs there) leaves the child a served claim on its parent's
  // queue, whose entry it must not take.
  if (awaitable.source->foreign()) {
    fail_alone(awaitable, kStreamOfParentProcess);
  } else if (!fresh && !running_loop_or_none().is(awaitable.loop)) {
    fail_alone(awaitable,
               "this __anext__ is awaited under another event loop than the one that first "
               "awaited it");
  }
  PyObject* yielded = python_next_or_null(awaitable.wait_iter);
  if (yielded) return py::reinterpret_steal<py::object>(yielded);
  if (PyErr_Occurred()) end_with(awaitable, py::error_already_set().value());
  take_entry(awaitable);
}

// The instance that raising the class `cls` with `value` raises: `value` itself when it is one,
// else cls(), cls(*value) for a tuple, or cls(value); an error on the way is what is raised.
py::object instance_of(py::handle cls, py::handle value) {
  try {
    if (value && PyExceptionInstance_Check(value.ptr())) {
      const int is_sub = PyObject_IsSubclass(
          reinterpret_cast<PyObject*>(Py_TYPE(value.ptr())), cls.ptr());
      if (is_sub < 0) throw py::error_already_set();
      if (is_sub) return py::reinterpret_borrow<py::object>(value);
    }
    py::object made;
    if (!value || value.is_none()) {
      made = call_python(cls, {});
    } else if (PyTuple_Check(value.ptr())) {
      PyObject* instance =
          unwinding_stops_here([&] { return PyObject_Call(cls.ptr(), value.ptr(), nullptr); });
      if (!instance) throw py::error_already_set();
      made = py::reinterpret_steal<py::object>(instance);
    } else {
      made = call_python(cls, {value});
    }
    if (!PyExceptionInstance_Check(made.ptr())) {
      PyErr_Format(PyExc_TypeError,
                   "calling %R should have returned an instance of BaseException, not %s",
                   cls.ptr(), Py_TYPE(made.ptr())->tp_name);
      throw py::error_already_set();
    }
    return made;
  } catch (py::error_already_set& error) {
    return error.value();
  }
}

// The exception that throw(typ[, val[, tb]]) sends in, with its arguments checked as a
// generator's throw() checks them; a TypeError about them leaves the await as it was.
py::object exception_to_throw(py::handle type, py::handle value, py::handle traceback) {
  if (traceback.is_none()) traceback = py::handle();
  if (traceback && !PyTraceBack_Check(traceback.ptr())) {
    raise_with(PyExc_TypeError, "throw() third argument must be a traceback object");
  }
  // A class is instantiated as raising it would; what that raises is thrown in instead.
  if (PyExceptionClass_Check(type.ptr())) {
    py::object exception = instance_of(type, value);
    if (traceback) PyException_SetTraceback(exception.ptr(), traceback.ptr());
    return exception;
  }
  if (PyExceptionInstance_Check(type.ptr())) {
    if (value && !value.is_none()) {
      raise_with(PyExc_TypeError, "instance exception may not have a separate value");
    }
    if (traceback) PyException_SetTraceback(type.ptr(), traceback.ptr());
    return py::reinterpret_borrow<py::object>(type);
  }
  PyErr_Format(PyExc_TypeError,
               "exceptions must be classes or instances deriving from BaseException, not %s",
               Py_TYPE(type.ptr())->tp_name);
  throw py::error_already_set();
}

py::object throw_in(py::handle self, const py::args& args) {
  PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  const std::size_t count = args.size();
  if (count == 0) raise_with(PyExc_TypeError, "throw expected at least 1 argument, got 0");
  if (count > 3) {
    PyErr_Format(PyExc_TypeError, "throw expected at most 3 arguments, got %zu", count);
    throw py::error_already_set();
  }
#if PY_VERSION_HEX >= 0x030C0000
  if (count > 1 &&
      PyErr_WarnEx(PyExc_DeprecationWarning,
                   "the (type, exc, tb) signature of throw() is deprecated, use the single-arg "
                   "signature instead.",
                   1) < 0) {
    throw py::error_already_set();
  }
#endif
  const py::handle value = count > 1 ? py::handle(args[1]) : py::handle();
  const py::handle traceback = count > 2 ? py::handle(args[2]) : py::handle(Py_None);
  const py::object exception = exception_to_throw(args[0], value, traceback);
  end_with(awaitable, exception);
}

void close(py::handle self) {
  PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  if (awaitable.step == Step::kWaiting) give_up_claim(awaitable, false);
  set_step(awaitable, Step::kFinished);
}

// As Future.cancel: a task awaiting this wakes with CancelledError, and the page stays.
bool cancel(py::handle self) {
  PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  if (awaitable.step == Step::kFinished || awaitable.cancelled) return false;
  awaitable.cancelled = true;
  give_up_claim(awaitable, false);
  if (awaitable.wakeup) call_python_method(awaitable.wakeup, "cancel");
  return true;
}

// Whether the task running now is the one that awaits it, under the loop that awaits it.
bool awaited_by_running_task(const PyPageAwaitable& awaitable) {
  if (!awaitable.task || awaitable.task.is_none()) return false;
  const py::object loop = running_loop_or_none();
  return loop.is(awaitable.loop) && current_task_of(loop).is(awaitable.task);
}

// __await__ and __iter__: the awaitable is its own iterator, awaited once at a time. While it
// waits, only the task that awaits it gets the iterator again.
py::object await_self(py::object self) {
  const PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
  if (awaitable.step == Step::kWaiting && !awaited_by_running_task(awaitable)) {
    raise_with(PyExc_RuntimeError, "this __anext__ is being awaited already");
  }
  return self;
}

constexpr const char* kAwaitableDoc = "The next page of an AsyncPageStream, once awaited.";

}  // namespace

PyPageAwaitable::PyPageAwaitable(std::shared_ptr<AsyncPageSource> source_in)
    : source(std::move(source_in)) {}

PyPageAwaitable::~PyPageAwaitable() {
  set_step(*this, Step::kFinished);
  if (!claim) return;
  py::error_scope keep;  // a pending exception survives the release
  try {
    UnwindingStopsHere stop;  // never swallowed: see python_call.h
    give_up_claim(*this, false);
    stop.passed();
  } catch (...) {
    // No memory to put the entry back: it is dropped with the awaitable.
  }
}

int PyPageAwaitable::traverse(visitproc visit, void* arg) const {
  Py_VISIT(loop.ptr());
  Py_VISIT(wakeup.ptr());
  Py_VISIT(wait_iter.ptr());
  Py_VISIT(task.ptr());
  // The claim's references are this awaitable's: it lets go of them when it is done with.
  return claim ? claim->traverse(visit, arg) : 0;
}

void PyPageAwaitable::clear() {
  give_up_claim(*this, false);
  set_step(*this, Step::kFinished);
  py::object dropped[] = {std::move(loop), std::move(wakeup), std::move(wait_iter),
                          std::move(task)};
}

void add_page_awaitable_class(ModuleBuilder& builder) {
  py::class_<PyPageAwaitable> cls(builder.module(), "AsyncPageAwaitable",
                                  gc_support<PyPageAwaitable>(), py::is_final(), kAwaitableDoc);
  cls.def("__await__", &await_self, "__await__(self)\n--\n\n");
  cls.def("__iter__", &await_self, "__iter__(self)\n--\n\n");
  cls.def("__next__", &advance, "__next__(self)\n--\n\n");
  cls.def(
      "send", [](py::handle self, py::handle) { return advance(self); }, py::arg("value"),
      "send(self, value)\n--\n\n");
  cls.def("throw", &throw_in, "throw(self, typ, val=None, tb=None, /)\n--\n\n");
  cls.def("close", &close, "close(self)\n--\n\n");
  cls.def("cancel", &cancel, "cancel(self)\n--\n\n");
  builder.add_hidden_class(std::move(cls));
}

void wake_awaitables_at_exit() {
  // Held strongly: the calls below run Python code, which may let go of an awaitable.
  std::vector<py::object> waiting;
  for (PyPageAwaitable* awaitable : waiting_awaitables()) {
    if (awaitable->self && !awaitable->source->foreign()) {
      waiting.push_back(py::reinterpret_borrow<py::object>(awaitable->self));
    }
  }
  // A program that never awaited a stream does not import asyncio at exit.
  if (waiting.empty()) return;
  const py::object own_loop = running_loop_or_none();
  for (const py::object& self : waiting) {
    PyPageAwaitable& awaitable = value_of<PyPageAwaitable>(self);
    if (awaitable.step != Step::kWaiting || awaitable.loop.is(own_loop)) continue;
    const py::object loop = awaitable.loop;
    try {
      // A loop that does not run would never resume it: nothing to wait for.
      if (!call_python_method(loop, "is_running").cast<bool>()) continue;
      awaitable.exit_return = AwaitedReturn::expect();
      const py::object wakeup = awaitable.wakeup;
      const py::object wake = py::cpp_function([wakeup] {
        if (!call_python_method(wakeup, "done").cast<bool>()) {
          call_python_method(wakeup, "set_result", {py::none()});
        }
      });
      if (!call_soon_threadsafe(loop, wake)) awaitable.exit_return.reset();
    } catch (py::error_already_set&) {
      awaitable.exit_return.reset();  // a loop that cannot tell: nothing is waited for
    }
  }
}

void wake_waiting_awaitables_after_forks() {
  static constinit bool registered = false;
  if (registered) return;
  wake_forked_loops_after_forks();
  // A plain built-in function: the hook runs in every child, where each page that pybind11's
  // dispatch of a bound function touches is copied.
  static constinit PyMethodDef wake_def{"wake_waiting_in_child",
                                        [](PyObject*, PyObject*) -> PyObject* {
                                          wake_waiting_in_child();
                                          Py_RETURN_NONE;
                                        },
                                        METH_NOARGS, nullptr};
  const py::object hook =
      py::reinterpret_steal<py::object>(PyCFunction_New(&wake_def, nullptr));
  if (!hook) throw py::error_already_set();
  py::module_::import("os").attr("register_at_fork")(py::arg("after_in_child") = hook);
  registered = true;
}

py::object make_page_awaitable(std::shared_ptr<AsyncPageSource> source) {
  return py::cast(std::make_unique<PyPageAwaitable>(std::move(source)));
}

}  // namespace kordune::python
