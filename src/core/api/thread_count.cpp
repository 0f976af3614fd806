/*
 * Prefers the calling thread's affinity mask; hardware_concurrency may return 0 when the count is
 * unknown, which becomes 1 here.
 */
#include "core/api/thread_count.h"

#include <sched.h>

#include <thread>

namespace kordune {

std::size_t default_thread_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

}  // namespace kordune
