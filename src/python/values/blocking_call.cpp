#include "python/values/blocking_call.h"

#include <string>

#include "python/values/args.h"
#include "python/values/loop_end_at_exit.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

// Whether the interpreter ends this thread at exit instead of waiting for it: a daemon thread of
// the threading module, or a thread it does not know (started by _thread, which nothing joins).
// A thread whose kind cannot be told counts as one that may be waited for.
//
// Read from the module's table of threads and the thread's own flag, through lookups that run
// no Python code: Python code may give the lock up between two instructions, and a thread that
// asks for it back once the interpreter finalizes is unwound by the interpreter, which ends the
// process when it happens inside the module's calls.
bool ended_by_the_interpreter_at_exit() {
  py::str name("threading");
  PyObject* module = PyImport_GetModule(name.ptr());
  if (module == nullptr) {
    if (!PyErr_Occurred()) return true;
    PyErr_Clear();
    return false;
  }
  py::object threading = py::reinterpret_steal<py::object>(module);
  PyObject* active = PyObject_GetAttrString(threading.ptr(), "_active");
  if (active == nullptr || !PyDict_CheckExact(active)) {
    Py_XDECREF(active);
    PyErr_Clear();
    return false;
  }
  py::object table = py::reinterpret_steal<py::object>(active);
  py::object ident = py::reinterpret_steal<py::object>(
      PyLong_FromUnsignedLong(PyThread_get_thread_ident()));
  if (!ident) {
    PyErr_Clear();
    return false;
  }
  PyObject* thread = PyDict_GetItemWithError(table.ptr(), ident.ptr());  // borrowed
  if (thread == nullptr) {
    if (!PyErr_Occurred()) return true;
    PyErr_Clear();
    return false;
  }
  // The flag behind the `daemon` property, which would run Python code to read it; read only
  // where no method of the thread's class takes part, and without making the instance's dict
  // (an allocation may start the collector, which runs finalizers).
  if (Py_TYPE(thread)->tp_getattro != PyObject_GenericGetAttr) return false;
  PyObject* daemonic = PyObject_GetAttrString(thread, "_daemonic");
  if (daemonic == nullptr) {
    PyErr_Clear();
    return false;
  }
  const bool daemon = daemonic == Py_True;
  Py_DECREF(daemonic);
  return daemon;
}

// The running loop of this thread when it runs an asyncio task now; none otherwise, and when
// asyncio was never imported (it is not imported for this).
std::optional<py::object> running_task_loop() {
  py::str name("asyncio");
  PyObject* module = PyImport_GetModule(name.ptr());
  if (module == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  py::object asyncio = py::reinterpret_steal<py::object>(module);
  try {
    py::object loop = call_python_method(asyncio, "_get_running_loop");
    if (loop.is_none()) return std::nullopt;
    if (call_python_method(asyncio, "current_task", {loop}).is_none()) return std::nullopt;
    return loop;
  } catch (py::error_already_set&) {
    return std::nullopt;
  }
}

}  // namespace

std::unique_ptr<CallScope> enter_blocking_call(std::string_view prefix) {
  std::unique_ptr<CallScope> call = CallScope::enter();
  if (!call) end_call_stopped_at_exit(prefix, AwaitedReturn::expect());
  return call;
}

void end_call_stopped_at_exit(std::string_view prefix, AwaitedReturn awaited) {
  if (ended_by_the_interpreter_at_exit()) {
    keep_until_this_thread_ends(std::move(awaited));
    // SystemExit raised in an asyncio task is kept in the task as well as raised out of the
    // loop, and a task awaited through gather, wait_for, a TaskGroup and the like keeps it
    // unread, which asyncio prints. The task is cancelled instead, which every way of awaiting
    // it takes quietly, and the loop ends its run with SystemExit itself, once its other tasks
    // are cancelled too.
    if (std::optional<py::object> loop = running_task_loop(); loop && end_loop_at_exit(*loop)) {
      PyErr_SetNone(py::module_::import("asyncio").attr("CancelledError").ptr());
      throw py::error_already_set();
    }
    PyErr_SetNone(PyExc_SystemExit);
    throw py::error_already_set();
  }
  awaited.reset();
  raise_value(std::string(prefix) + "the interpreter is shutting down");
}

}  // namespace kordune::python
