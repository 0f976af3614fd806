#include "python/converter/writer.h"

#include <string>

#include "python/values/python_call.h"

namespace kordune::python {
namespace {

// The interpreter lock for one write or flush: a nested acquisition when the caller holds it.
class WriterLock {
 public:
  WriterLock() : state_(unwinding_stops_here([] { return PyGILState_Ensure(); })) {}
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  ~WriterLock() { PyGILState_Release(state_); }

 private:
  PyGILState_STATE state_;
};

}  // namespace

Result<void> PyWriter::write_all(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  const WriterLock locked;
  if (failure_) return fail(PdfError::io("an earlier write failed"));
  // A reference of our own: the call may run code that clears this writer.
  const py::object target = outfp_;
  PyObject* chunk = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<Py_ssize_t>(bytes.size()));
  if (!chunk) return keep_failure();
  // The file object's write is Python code, as often as not.
  PyObject* result = unwinding_stops_here(
      [&] { return PyObject_CallMethod(target.ptr(), "write", "O", chunk); });
  Py_DECREF(chunk);
  if (!result) return keep_failure();
  Py_DECREF(result);  // the whole chunk counts as written, whatever the object returns
  return {};
}

Result<void> PyWriter::flush() {
  const WriterLock locked;
  if (failure_) return fail(PdfError::io("an earlier write failed"));
  const py::object target = outfp_;
  PyObject* method = python_attr_or_null(target, "flush");
  if (!method) {
    PyErr_Clear();  // no flush: nothing to do
    return {};
  }
  PyObject* result = unwinding_stops_here([&] { return PyObject_CallNoArgs(method); });
  Py_DECREF(method);
  if (!result) return keep_failure();
  Py_DECREF(result);
  return {};
}

Result<void> PyWriter::keep_failure() {
  if (!PyErr_Occurred()) {
    PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
  }
  failure_.emplace();  // takes the pending exception
  return fail(PdfError::io(failure_->what()));
}

std::optional<py::error_already_set> PyWriter::take_failure() {
  std::optional<py::error_already_set> failure = std::move(failure_);
  failure_.reset();
  return failure;
}

int PyWriter::traverse(visitproc visit, void* arg) const {
  Py_VISIT(outfp_.ptr());
  return 0;
}

void PyWriter::clear() {
  // Moved out first: releasing the file object may run a finalizer that uses this writer.
  py::object dropped = std::move(outfp_);
  outfp_ = py::none();
}

}  // namespace kordune::python
