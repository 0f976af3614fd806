#include "python/values/blocking_call.h"

#include <exception>
#include <string>

#include "python/values/args.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

// Whether the interpreter ends this thread at exit instead of waiting for it: a daemon thread of
// the threading module, or a thread it does not know (started by _thread, which nothing joins).
// A thread whose kind cannot be told counts as one that may be waited for.
bool ended_by_the_interpreter_at_exit() {
  py::str name("threading");
  PyObject* module = PyImport_GetModule(name.ptr());
  if (module == nullptr) {
    if (!PyErr_Occurred()) return true;
    PyErr_Clear();
    return false;
  }
  py::object threading = py::reinterpret_steal<py::object>(module);
  try {
    // A thread the module does not know gets a stand-in that counts as a daemon.
    return threading.attr("current_thread")().attr("daemon").cast<bool>();
  } catch (const std::exception&) {  // the error is dropped with the exception object
    return false;
  }
}

}  // namespace

std::unique_ptr<CallScope> enter_blocking_call(std::string_view prefix) {
  std::unique_ptr<CallScope> call = CallScope::enter();
  if (!call) end_call_stopped_at_exit(prefix);
  return call;
}

void leave_if_a_daemon_at_exit() {
  if (ended_by_the_interpreter_at_exit()) leave_the_interpreter_for_good();
}

void end_call_stopped_at_exit(std::string_view prefix) {
  leave_if_a_daemon_at_exit();
  raise_value(std::string(prefix) + "the interpreter is shutting down");
}

}  // namespace kordune::python
