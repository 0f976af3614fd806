/*
 * Converts between bytes and Python str, putting U+FFFD where a part has no valid form. A str is
 * walked code point by code point only when Python cannot encode it whole.
 */
#include "python/values/lossy_text.h"

#include "core/utils/text.h"

namespace kordune::python {

py::str text_to_py(std::string_view bytes) {
  PyObject* text =
      PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

std::string lossy_utf8(std::string_view bytes) { return text_to_py(bytes).cast<std::string>(); }

std::string str_to_utf8_lossy(py::handle str) {
  Py_ssize_t size = 0;
  if (const char* data = PyUnicode_AsUTF8AndSize(str.ptr(), &size)) {
    return std::string(data, static_cast<std::size_t>(size));
  }
  PyErr_Clear();
  std::string text;
  const Py_ssize_t length = PyUnicode_GetLength(str.ptr());
  for (Py_ssize_t i = 0; i < length; ++i) {
    Py_UCS4 code = PyUnicode_ReadChar(str.ptr(), i);
    // Each lone surrogate is one code point and gives one replacement: "a" followed by U+D800
    // becomes "a" and U+FFFD, 4 bytes in all.
    if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
    append_utf8(text, static_cast<char32_t>(code));
  }
  return text;
}

}  // namespace kordune::python
