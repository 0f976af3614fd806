// The Python values of a document's objects, made once and shared by every conversion that
// uses one store: each object reached through references gets one value, whichever
// conversion reaches it first and whichever generation its reference names, and the values keep
// the document's cycles.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include <functional>

#include "python/values/object_to_py.h"

namespace kordune::python {

namespace py = pybind11;

class SharedObjectValues {
 public:
  using Build = std::function<py::object(const ToPyOptions&)>;

  // The value `build` makes with `options` set to share this store (and keep cycles). The
  // values it makes for referenced objects are stored only once it has returned, so the store
  // holds finished values alone and a failed build leaves nothing in it (its error
  // propagates). Building runs Python code, during which another conversion may store values
  // for objects this one made too (on another thread, or from Python code this one ran): the
  // build is then run again over the stored values, so that each object keeps one value. The
  // caller keeps the store alive while this runs. Needs the interpreter lock.
  py::object convert(ToPyOptions options, const Build& build);

  // Cycle-collector support: the stored values may lead back to their document's object.
  int traverse(visitproc visit, void* arg) const;
  void clear();

 private:
  // Moves `made` into the store; false (and nothing moved) when the store already holds one
  // of its objects. Runs no Python code.
  bool store(ConvertedObjects& made);

  ConvertedObjects values_;
};

}  // namespace kordune::python
