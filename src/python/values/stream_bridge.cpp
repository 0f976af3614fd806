#include "python/values/stream_bridge.h"

#include <stdexcept>

namespace kordune::python {
namespace {

// Written once while the module is built, under the interpreter lock; read afterwards.
StreamBridge g_bridge;

}  // namespace

void set_stream_bridge(StreamBridge bridge) { g_bridge = bridge; }

py::object make_py_stream(PDFStream stream, py::dict attrs, py::object doc) {
  if (!g_bridge.make) throw std::runtime_error("the PDFStream class is not registered");
  return g_bridge.make(std::move(stream), std::move(attrs), std::move(doc));
}

const PDFStream* engine_stream_of(py::handle value) {
  return g_bridge.engine_stream_of ? g_bridge.engine_stream_of(value) : nullptr;
}

}  // namespace kordune::python
