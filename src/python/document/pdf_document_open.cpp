// Opening a PDFDocument from bytes-like data or from a path mapped into memory.
#include <string>

#include "python/document/pdf_document_members.h"
#include "python/values/args.h"
#include "python/values/errors.h"
#include "python/values/pdf_file.h"
#include "python/values/pdf_input.h"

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

}  // namespace

PyPDFDocument open_from_data(py::handle data, py::handle password, py::handle caching) {
  PdfInput input = PdfInput::from_py(data);
  OpenOptions options = open_options(password, caching);
  // Shared input is parsed in place; an owned copy is handed over without a second copy.
  return wrap(PDFDocument::new_from_bytes_with_cache(std::move(input).take_bytes(),
                                                     options.password, options.capacity));
}

PyPDFDocument open_from_path(py::handle path, py::handle password, py::handle caching) {
  std::string file = fs_path_arg(path, "path");
  OpenOptions options = open_options(password, caching);
  SharedBytes map = map_pdf_file(file);
  // The map now belongs to the document and lives exactly as long as it.
  return wrap(
      PDFDocument::new_from_mmap_with_cache(std::move(map), options.password, options.capacity));
}

}  // namespace kordune::python::document_members
