// The input bytes of a document given from Python: a buffer, a path or a file object.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/shared_bytes.h"

namespace kordune::python {

namespace py = pybind11;

// The bytes of one document: either an owned copy, or shared in place with a read-only,
// C-contiguous Python buffer that stays acquired until the last holder of the bytes lets go
// (the release then takes the interpreter lock on whichever thread that is). So a thread that
// holds the interpreter lock must not wait for a thread that may drop the last holder: join
// worker threads with the lock released.
class PdfInput {
 public:
  // From any object offering a buffer of unsigned bytes; the buffer is shared when it is
  // read-only and C-contiguous, otherwise copied once in C order. Raises TypeError
  // "data must be a bytes-like object" for anything else, and the error of a failed copy.
  static PdfInput from_py(py::handle data);

  // True when the bytes are the Python object's own memory.
  bool is_shared() const { return shared_; }
  const SharedBytes& bytes() const { return bytes_; }
  // The bytes for a document to keep; an owned copy is moved, never copied again.
  SharedBytes take_bytes() && { return std::move(bytes_); }

 private:
  PdfInput(SharedBytes bytes, bool shared) : bytes_(std::move(bytes)), shared_(shared) {}

  SharedBytes bytes_;
  bool shared_ = false;
};

// An owned copy of the bytes and, when they were read from a file known by name, its path.
struct BytesAndPath {
  std::vector<std::uint8_t> bytes;
  // In the file-system encoding (what os.fsencode gives; os.fsdecode gives the str back).
  std::optional<std::string> path;
};

// For the entry points that also take paths and file objects: a buffer is copied; else a str
// path (through os.fspath) naming a regular file is read whole; else an object with `read` is
// read once (and seeked back to where it was). Raises TypeError "expected bytes-like object,
// file-like object, or path-like" when none applies, and ValueError "failed to read {}: {}"
// when a named regular file cannot be read. A file object in text mode is refused before it is
// read, with TypeError "the file object is in text mode: open the file in binary mode ('rb')";
// a read() that gives anything but a bytes-like object raises TypeError "the file object's
// read() returned <type>, not bytes".
BytesAndPath read_bytes_and_path(py::handle fp);

}  // namespace kordune::python
