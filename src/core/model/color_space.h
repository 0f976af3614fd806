// PDFColorSpace and PREDEFINED_COLORSPACE, the table of the nine named colour spaces.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/model/dict.h"

namespace kordune {

struct PDFColorSpace {
  std::string name;
  std::size_t ncomponents = 0;
  friend bool operator==(const PDFColorSpace&, const PDFColorSpace&) = default;
};

using ColorSpaceTable = FlatMap<PDFColorSpace>;

// The process-wide table of named colour spaces, built once on first use (safe from any
// thread) and read-only afterwards. Lookups are exact and case-sensitive.
const ColorSpaceTable& PREDEFINED_COLORSPACE();

// The entry named `name`, or nullptr. Borrowed from the table, which lives until the process
// ends.
const PDFColorSpace* lookup_predefined_colorspace(std::string_view name);

}  // namespace kordune
