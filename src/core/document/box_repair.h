// Box repair: a byte-level fix of a whole PDF file that puts the corners of inverted
// /MediaBox and /CropBox arrays back in order without parsing the file. The output always has
// the input's length, and only the numbers inside repaired boxes move.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace kordune {

// The repaired copy of a file: every literal four-number /MediaBox and /CropBox array whose
// lower-left corner lies right of or above its upper-right corner is rewritten smaller-first.
// Nothing fails today; the Result leaves room for callers that treat repair as fallible.
Result<std::vector<std::uint8_t>> repair_bytes(std::span<const std::uint8_t> data);

// Rewrites, in place, the inverted boxes written as literal arrays right after `key` (such as
// "/MediaBox"); true when any byte changed. A "[" without a closing "]" ends the scan.
bool fix_box(std::span<std::uint8_t> buffer, std::string_view key);

// The text between a box's brackets with its x and/or y coordinates exchanged where they are
// inverted (written forms and spacing kept), or nullopt when it is not four numbers.
std::optional<std::string> reorder_box_content(std::string_view box_text);

}  // namespace kordune
