/*
 * Turns PDF text bytes into Python strings and tests whether a Python value reads as a number.
 * Bytes that arrive from Python are copied first, so that decoding can run without the interpreter
 * lock; bytes already held in C++ are decoded directly with the lock kept.
 */
#include "python/document/text_helpers.h"

#include "core/utils/text.h"
#include "python/values/args.h"
#include "python/values/byte_buffer_view.h"
#include "python/values/lenient_numbers.h"
#include "python/values/without_interpreter_lock.h"

namespace kordune::python {
namespace {

py::str decode_text_of(py::handle data) {
  std::optional<ByteBufferView> view = ByteBufferView::acquire(data);
  if (!view) raise_type("decode_text expects bytes-like object");
  std::vector<std::uint8_t> copy = view->copy();
  // Given back before the lock is released, because releasing a buffer touches the Python object
  // that exports it.
  view.reset();
  std::string text;
  {
    // The decoding reads only the private copy and touches no Python object.
    WithoutInterpreterLock unlocked;
    text = decode_text(std::string_view(reinterpret_cast<const char*>(copy.data()), copy.size()));
  }
  return py::str(text);
}

bool isnumber(py::handle obj) {
  // Either reading is enough: a value with no int64 reading still counts when it has a double one.
  return lenient_int64(obj).has_value() || lenient_double(obj).has_value();
}

}  // namespace

py::str decoded_text_to_py(std::string_view bytes) { return py::str(decode_text(bytes)); }

void add_text_helper_functions(ModuleBuilder& builder) {
  builder.def("decode_text", [](py::object data) { return decode_text_of(data); },
              "decode_text(data)\n--\n\nDecode text using kordune_core utilities.",
              py::arg("data"));
  builder.def("isnumber", [](py::object obj) { return isnumber(obj); },
              "isnumber(obj)\n--\n\nCheck if an object is a number.", py::arg("obj"));
}

}  // namespace kordune::python
