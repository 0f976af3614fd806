// The number of worker threads of a whole-document call.
#pragma once

#include <cstddef>

namespace kordune {

// The CPUs this process may run on (its affinity mask, so that `taskset` or a test can pin
// it), else the machine's count; 1 when neither can be read.
std::size_t default_thread_count();

}  // namespace kordune
