/*
 * Turns a Python str into a file-system path and maps the file a path names. fs_path_arg chains
 * the type check, the encoding and the NUL check; map_pdf_file does no NUL check itself, so its
 * caller must have made one.
 */
#include "python/values/pdf_file.h"

#include <fmt/format.h>

#include "core/document/mapped_file.h"
#include "python/values/args.h"

namespace kordune::python {

std::string fs_encoded(py::handle text) {
  py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(text.ptr()));
  if (!encoded) throw py::error_already_set();
  // The explicit length keeps a NUL inside the encoded name, where refuse_embedded_nul can find
  // it; a C-string copy would stop short of it.
  return std::string(PyBytes_AS_STRING(encoded.ptr()),
                     static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
}

void refuse_embedded_nul(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) raise_value("embedded null byte");
}

std::string fs_path_arg(py::handle value, const char* name) {
  if (!PyUnicode_Check(value.ptr())) raise_expected("str", value, name);
  std::string path = fs_encoded(value);
  refuse_embedded_nul(path);
  return path;
}

SharedBytes map_pdf_file(const std::string& path) {
  MapStep failed_step = MapStep::Open;
  Result<SharedBytes> map = map_file_readonly(path, &failed_step);
  if (!map) {
    // The operating system's own text, without the engine's "io error: " prefix.
    const char* context =
        failed_step == MapStep::Open ? "Failed to open PDF: {}" : "Failed to mmap PDF: {}";
    raise_value(fmt::format(fmt::runtime(context), map.error().text()));
  }
  return std::move(*map);
}

}  // namespace kordune::python
