// Calls from the module into Python code: a caller's file object, an event loop, a callback.
//
// Python code lets other threads take the interpreter lock between two of its instructions.
// Once the interpreter finalizes, a thread that asks for the lock back is ended by unwinding it
// (pthread_exit). Unwound through the module's frames, that would release their Python
// references without the lock, while the finalizing thread collects garbage (a crash), or meet a
// handler that swallows it (an abort). So every such call stops the unwinding in the frame that
// made it, where nothing holds a Python reference, and the thread stays there, holding nothing
// of the interpreter's, until the process has ended: as the interpreter leaves a daemon thread it
// has stopped. What the frames around the call hold is left to the process.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <initializer_list>
#include <type_traits>

#include "python/values/without_interpreter_lock.h"

namespace kordune::python {

namespace py = pybind11;

// Runs `call`, raw C API calls only: nothing inside it may own a Python reference, since an
// unwinding that stops here leaves whatever it holds as it is.
template <class Call>
auto unwinding_stops_here(Call&& call) -> decltype(call()) {
  UnwindingStopsHere stop;
  if constexpr (std::is_void_v<decltype(call())>) {
    call();
    stop.passed();
  } else {
    auto result = call();
    stop.passed();
    return result;
  }
}

// callable(*args) with the keywords `kwnames` (a tuple of names for the last arguments, or
// null). Raises py::error_already_set.
py::object call_python(py::handle callable, std::initializer_list<py::handle> args,
                       py::handle kwnames = py::handle());
// self.name(*args). Raises py::error_already_set.
py::object call_python_method(py::handle self, const char* name,
                              std::initializer_list<py::handle> args = {});
// getattr(self, name): a new reference, or null with the Python error set.
PyObject* python_attr_or_null(py::handle self, const char* name);
// getattr(self, name). Raises py::error_already_set.
py::object python_attr(py::handle self, const char* name);
// next(iterator): a new reference, or null at the end or with the Python error set.
PyObject* python_next_or_null(py::handle iterator);
// The module `name`, imported (which runs its code the first time). Raises
// py::error_already_set.
py::object python_module(const char* name);

}  // namespace kordune::python
