// PDF files named from Python: path arguments in the file-system encoding, and the read-only
// map of a file that a document is opened over.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "core/model/shared_bytes.h"

namespace kordune::python {

namespace py = pybind11;

// The path `value` names, encoded as os.fsencode would (so that names that are not valid UTF-8
// still work). Only a str is taken: anything else, a pathlib path included, raises TypeError
// "argument '<name>': '<type>' object cannot be converted to 'PyString'".
std::string fs_path_arg(py::handle value, const char* name);

// The whole file mapped read-only (the map owns the bytes). Raises ValueError
// "Failed to open PDF: {}" or "Failed to mmap PDF: {}" with the operating system's text.
SharedBytes map_pdf_file(const std::string& path);

}  // namespace kordune::python
