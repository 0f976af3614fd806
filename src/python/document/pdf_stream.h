// The Python class PDFStream: a core stream with the attribute dict shown to Python and an
// optional document to decode through.
#pragma once

#include <Python.h>

#include <pybind11/pybind11.h>

#include "core/model/object.h"
#include "python/values/bound_class.h"

namespace kordune::python {

namespace py = pybind11;

struct PyPDFStream {
  using bound_value_tag = BoundValueTag;

  // What get_data and every engine consumer read; its raw bytes may be shared with the
  // document's data.
  PDFStream stream;
  // The dict given to the constructor (or made by a conversion), not a copy: later changes
  // show here but never reach `stream`.
  py::object attrs;
  // None, a PDFDocument object, or (for Python-made streams) any object, checked by get_data.
  py::object doc;

  int traverse(visitproc visit, void* arg) const;
  void clear();
};

}  // namespace kordune::python
