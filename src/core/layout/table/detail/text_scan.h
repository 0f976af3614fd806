// Small UTF-8 helpers of the table text code. Invalid bytes count as one scalar each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kordune::table::detail {

// True when every code point has the White_Space property; the empty text counts as blank.
bool is_blank(std::string_view text);

// The number of Unicode scalar values.
std::size_t count_scalars(std::string_view text);

// The text cut into its scalars, each a view into `text`.
std::vector<std::string_view> split_scalars(std::string_view text);

// reorder_text_for_output, with ASCII handed back at once: it holds no right-to-left
// character and no presentation form, so the full reordering would leave it unchanged.
std::string reorder_for_output(std::string_view text);

}  // namespace kordune::table::detail
