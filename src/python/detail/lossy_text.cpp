/*
 * Decodes UTF-8 with U+FFFD in place of invalid sequences; `lossy_utf8` passes through a Python
 * str, so both functions need the interpreter lock.
 */
#include "python/detail/lossy_text.h"

namespace kordune::python {

py::str text_to_py(std::string_view bytes) {
  PyObject* text =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

std::string lossy_utf8(std::string_view bytes) { return text_to_py(bytes).cast<std::string>(); }

}  // namespace kordune::python
