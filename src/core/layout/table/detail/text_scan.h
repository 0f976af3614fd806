// Small UTF-8 helpers of the table text code. Invalid bytes count as one scalar each.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kordune::table::detail {

// True when every code point has the White_Space property; the empty text counts as blank.
bool is_blank(std::string_view text);

// The number of Unicode scalar values.
std::size_t count_scalars(std::string_view text);

// The text cut into its scalars, each a view into `text`.
std::vector<std::string_view> split_scalars(std::string_view text);

}  // namespace kordune::table::detail
