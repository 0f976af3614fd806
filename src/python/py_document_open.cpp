// Opening a PDFDocument from bytes-like data or from a path mapped into memory.
#include <fmt/format.h>

#include <string>

#include "core/document/mapped_file.h"
#include "python/detail/args.h"
#include "python/detail/document_members.h"
#include "python/detail/errors.h"
#include "python/detail/pdf_input.h"

namespace kordune::python::document_members {
namespace {

struct OpenOptions {
  std::string password;
  std::size_t capacity;
};

OpenOptions open_options(py::handle password, py::handle caching) {
  OpenOptions options;
  options.password = arg<std::string>(password, "password");
  options.capacity = PDFDocument::cache_capacity_for(arg<bool>(caching, "caching"));
  return options;
}

PyPDFDocument wrap(Result<PDFDocument::Ptr> opened) {
  if (!opened) raise_pdf_error("Failed to parse PDF: ", opened.error());
  PyPDFDocument doc;
  doc.inner = std::move(*opened);
  return doc;
}

// A str path in the file-system encoding (as os.fsencode gives it), so that names that are
// not valid UTF-8 still open.
std::string path_bytes(py::handle path) {
  if (!PyUnicode_Check(path.ptr())) {
    raise_type("argument 'path': '" + type_name_of(path) +
               "' object cannot be converted to 'PyString'");
  }
  py::object encoded = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(path.ptr()));
  if (!encoded) throw py::error_already_set();
  return std::string(PyBytes_AS_STRING(encoded.ptr()),
                     static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.ptr())));
}

}  // namespace

PyPDFDocument open_from_data(py::handle data, py::handle password, py::handle caching) {
  PdfInput input = PdfInput::from_py(data);
  OpenOptions options = open_options(password, caching);
  // Shared input is parsed in place; an owned copy is handed over without a second copy.
  return wrap(PDFDocument::new_from_bytes_with_cache(std::move(input).take_bytes(),
                                                     options.password, options.capacity));
}

PyPDFDocument open_from_path(py::handle path, py::handle password, py::handle caching) {
  std::string file = path_bytes(path);
  OpenOptions options = open_options(password, caching);
  MapStep failed_step = MapStep::Open;
  Result<SharedBytes> map = map_file_readonly(file, &failed_step);
  if (!map) {
    // The operating system's own text, without the engine's "io error: " prefix.
    const char* context =
        failed_step == MapStep::Open ? "Failed to open PDF: {}" : "Failed to mmap PDF: {}";
    throw py::value_error(fmt::format(fmt::runtime(context), map.error().text()));
  }
  // The map now belongs to the document and lives exactly as long as it.
  return wrap(
      PDFDocument::new_from_mmap_with_cache(std::move(*map), options.password, options.capacity));
}

}  // namespace kordune::python::document_members
