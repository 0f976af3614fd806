// The link between the object conversions and the Python class PDFStream, which registers
// itself here when the module is built: the conversions make PDFStream objects for the
// streams they meet and read the engine stream back out of them.
#pragma once

#include <pybind11/pybind11.h>

#include "core/model/object.h"

namespace kordune::python {

namespace py = pybind11;

struct StreamBridge {
  // A new PDFStream object over `stream`, showing `attrs` (its converted attribute dict) and
  // decoding through `doc` (None for no document). May raise.
  py::object (*make)(PDFStream stream, py::dict attrs, py::object doc) = nullptr;
  // The engine stream of a PDFStream object, or nullptr when `value` is not one.
  const PDFStream* (*engine_stream_of)(py::handle value) = nullptr;
};

// Called once by the PDFStream class while the module is built.
void set_stream_bridge(StreamBridge bridge);

// A PDFStream object for `stream`; RuntimeError when the class is not registered.
py::object make_py_stream(PDFStream stream, py::dict attrs, py::object doc);

// The engine stream of a PDFStream object, or nullptr.
const PDFStream* engine_stream_of(py::handle value);

}  // namespace kordune::python
