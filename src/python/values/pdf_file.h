// PDF files named from Python: path arguments in the file-system encoding, and the read-only
// map of a file that a document is opened over.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <string_view>

#include "core/model/shared_bytes.h"

namespace kordune::python {

namespace py = pybind11;

// The str `text` encoded as os.fsencode would (so that names that are not valid UTF-8 still
// work); raises the encoder's error.
std::string fs_encoded(py::handle text);

// Every path the module takes goes through this check before anything is opened, mapped or
// created: a NUL would end the name early for the operating system, which would then reach
// another file. Raises ValueError "embedded null byte", as Python's own open and os.stat do.
void refuse_embedded_nul(std::string_view path);

// The path `value` names, encoded as fs_encoded does and checked by refuse_embedded_nul. Only a
// str is taken: anything else, a pathlib path included, raises TypeError
// "argument '<name>': expected str, got 'PosixPath'".
std::string fs_path_arg(py::handle value, const char* name);

// The whole file mapped read-only (the map owns the bytes). Raises ValueError
// "Failed to open PDF: {}" or "Failed to mmap PDF: {}" with the operating system's text.
SharedBytes map_pdf_file(const std::string& path);

}  // namespace kordune::python
