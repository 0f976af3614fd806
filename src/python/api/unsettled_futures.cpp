#include "python/api/unsettled_futures.h"

#include "python/api/forked_loop_wake.h"
#include "python/values/python_call.h"

namespace kordune::python {
namespace {

// The tracked futures, a weakref.WeakSet made on first use and kept for the life of the process
// (a child inherits it, with the futures of its parent).
constinit PyObject* g_tracked = nullptr;

// After os.fork() in the child, which may go on running the loop of such a future.
void fail_tracked_in_child() {
  try {
    const py::list futures(py::reinterpret_borrow<py::object>(g_tracked));
    call_python_method(g_tracked, "clear");
    for (const py::handle future : futures) {
      try {
        if (call_python_method(future, "done").cast<bool>()) continue;
        py::object error = py::reinterpret_borrow<py::object>(PyExc_RuntimeError)(
            py::str(kAwaitableOfParentProcess));
        call_python_method(future, "set_exception", {error});
      } catch (py::error_already_set&) {
        // Its loop was closed: nothing awaits it there.
      }
    }
  } catch (py::error_already_set&) {
    // No memory for the list: the child is in no state to await anything.
  }
}

}  // namespace

void track_unsettled_future(py::handle future) {
  if (g_tracked == nullptr) {
    wake_forked_loops_after_forks();
    py::object tracked = py::module_::import("weakref").attr("WeakSet")();
    py::module_::import("os").attr("register_at_fork")(
        py::arg("after_in_child") = py::cpp_function(&fail_tracked_in_child));
    g_tracked = tracked.release().ptr();
  }
  call_python_method(g_tracked, "add", {future});
}

}  // namespace kordune::python
