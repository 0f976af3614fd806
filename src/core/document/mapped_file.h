// Read-only memory maps of files. The map is the owner of the SharedBytes it gives: the file's
// bytes stay mapped until the last slice of them is released.
//
// A mapped file that another process truncates while it is mapped would make reads past its new
// end raise SIGBUS. Every map made here is registered with a SIGBUS handler that replaces such a
// vanished page with a page of zeros, so the reader sees zero bytes instead of the process dying.
// What this cannot guarantee: the bytes of a file rewritten in place while mapped change under
// the reader (the document then reads mixed contents, handled like any damaged file), and a map
// made while the fixed table of guarded maps is full is read into memory instead of mapped.
#pragma once

#include <string>

#include "core/model/shared_bytes.h"
#include "core/result.h"

namespace kordune {

// Which step of mapping a file failed.
enum class MapStep { Open, Map };

// Maps the whole file read-only. An empty file gives empty bytes. On failure the error is an Io
// error with the system's text, and `failed_step` (when given) says which step failed.
Result<SharedBytes> map_file_readonly(const std::string& path, MapStep* failed_step = nullptr);

}  // namespace kordune
