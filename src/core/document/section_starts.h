// Where a file's own cross-reference sections start, found by what they are: for a file whose
// "startxref" leads to none (zeroed, wrong, or pointing into other data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/document/object_header_scan.h"

namespace kordune {

// Ascending: each "xref" keyword that starts a token and stands outside every stream's data, and
// each object outside them whose dictionary has /Type /XRef (a cross-reference stream). A
// section inside a stream's data is an attached file's own, never the file's.
std::vector<std::size_t> find_section_starts(std::span<const std::uint8_t> data,
                                             const ObjectHeaderScan& scan);

}  // namespace kordune
