// The heap in use by the whole process, counted by this program's own allocation functions:
// malloc, free and the rest of the C library's family are replaced (every allocation of the
// process, operator new's and the libraries' included, goes through them), and each block counts
// for the size the C library's allocator gives it. The count is exact and the same on every run
// that makes the same allocations.
#pragma once

#include <cstddef>

namespace kordune::work {

// Bytes in blocks that are allocated now.
std::size_t heap_in_use();
// The most bytes in use at once since the last reset_heap_peak().
std::size_t heap_peak();
// Starts a new peak from what is in use now.
void reset_heap_peak();

}  // namespace kordune::work
