// The error of a page that ran out of memory while it was processed. It is the interpreter's
// own, and the page job's when an allocation around the interpreter fails, so a caller always
// reads the same text for it.
#pragma once

#include "core/error.h"

namespace kordune {

inline constexpr const char* kPageOutOfMemoryText = "out of memory while processing the page";

// Building the error allocates its text: throws std::bad_alloc when even that fails.
inline PdfError page_out_of_memory_error() {
  return PdfError::decode_error(kPageOutOfMemoryText);
}

}  // namespace kordune
